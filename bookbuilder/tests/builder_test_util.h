// Shared pieces of the book builder's tests: GBK text, scratch folders, the
// fixture folder of the tests (one game of every kind) and books read back.
#pragma once

#include "board.h"
#include "book_file.h"
#include "code_page.h"
#include "game_file_writers.h"
#include "game_folder_generator.h"
#include "notation.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace buildertest {

namespace fs = std::filesystem;

inline std::string Gbk(const std::string& utf8) { return ConvertCodePage(utf8, CP_UTF8, CP_GBK); }

inline MoveCode M(const char* iccs) { return IccsToMove(iccs); }

inline std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    WriteAll(path, std::string(bytes.begin(), bytes.end()));
}

// A scratch folder for one test, removed at its end.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag = "builder")
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = tag + "_" + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(getpid());
        for (char& c : name)
            if (c == '/') c = '_';
        m_path = fs::temp_directory_path() / name;
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    std::string Path() const { return m_path.string(); }

private:
    fs::path m_path;
};

// Temporary files of the safe writer left in a folder.
inline int TempFilesIn(const std::string& folder)
{
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".kovtmp-") != std::string::npos) ++n;
    return n;
}

// Runs f with the process's file-size limit at bytes (a write past it fails
// as on a full disk; the limit binds root too) and answers what f answers.
template <typename F>
auto WithFileSizeLimit(rlim_t bytes, F&& f)
{
    rlimit old{};
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    struct Restore {
        rlimit limit;
        void (*handler)(int);
        ~Restore()
        {
            setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, handler);
        }
    } restore{old, previous};
    return f();
}

// A generated game folder (game_folder_generator.h).
inline void GenerateGames(const std::string& dir, int games, std::uint32_t seed, int duplicates = 0, int broken = 0,
                          std::vector<GeneratedGame>* written = nullptr)
{
    GameFolderOptions options;
    options.out = dir;
    options.games = games;
    options.seed = seed;
    options.duplicates = duplicates;
    options.broken = broken;
    ASSERT_TRUE(GenerateGameFolder(options, written));
}

// The Chinese move texts (GBK) of a line of ICCS moves from the start position, numbered as in PGN.
inline std::string ChinesePgnMoves(const std::vector<const char*>& iccs)
{
    auto b = std::make_unique<CBoardState>();
    BoardFromFen(*b, StartFen);
    std::vector<MoveCode> moves;
    for (const char* m : iccs) moves.push_back(M(m));
    std::vector<std::string> texts;
    MoveListToText(*b, moves.data(), static_cast<int>(moves.size()), &texts, true);
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i % 2 == 0) out += std::to_string(i / 2 + 1) + ". ";
        out += texts[i] + (i % 2 == 0 ? " " : "\r\n");
    }
    return out;
}

// The tests' game folder, one game of each kind:
//   a.pgn      Chinese moves, 甲 vs 乙, 2006.05.01, 比赛, 1-0: h2e2 h9g7 h0g2 i9h9 i0h0 b9c7 g3g4 g6g5 b0c2 h7h3
//   b.xqf      no names, 0-1: h2e2 h9g7 h0g2 i9h9 b0c2 b9c7
//   bad.xqf    cut inside its header (no reader takes it)
//   c.mxq      丙 vs 丁, draw: 7C-4C 7J-6H (h2e2 h9g7) h0g2 g6g5
//   d.pgn      the same bytes as a.pgn
//   setup.pgn  a game from a set-up position
//   sub/E.PGN  coordinates, no tag but the result, 1-0: h2e2 b9c7 h0g2 a9b9
inline const std::vector<const char*>& FixtureMovesA()
{
    static const std::vector<const char*> m = {"h2e2", "h9g7", "h0g2", "i9h9", "i0h0",
                                               "b9c7", "g3g4", "g6g5", "b0c2", "h7h3"};
    return m;
}

inline void WriteBuilderFixture(const std::string& dir)
{
    const std::string a = "[Game \"Chinese Chess\"]\r\n[Event \"" + Gbk("比赛") + "\"]\r\n[Red \"" + Gbk("甲") +
                          "\"]\r\n[Black \"" + Gbk("乙") + "\"]\r\n[Date \"2006.05.01\"]\r\n[Result \"1-0\"]\r\n" +
                          ChinesePgnMoves(FixtureMovesA()) + " 1-0\r\n";
    WriteAll(dir + "/a.pgn", a);
    WriteAll(dir + "/d.pgn", a);

    XqfContent b;
    b.result = 2; // black won
    for (const char* m : {"h2e2", "h9g7", "h0g2", "i9h9", "b0c2", "b9c7"}) {
        const MoveCode c = M(m);
        b.moves.push_back({XqfPositionValue(MoveSrc(c)), XqfPositionValue(MoveDst(c)), {}});
    }
    WriteAll(dir + "/b.xqf", BuildXqf(b));

    std::vector<std::uint8_t> bad = BuildXqf(XqfContent{});
    bad.resize(300);
    WriteAll(dir + "/bad.xqf", bad);

    WriteAll(dir + "/c.mxq", BuildMxq({"site", "2007.01.02", Gbk("丙-和-丁"), "1500", "1600", "20", "1", "3", "", "",
                                      "x", "Moves", "7C-4C", "7J-6H", "7A-6C", "6G-6F", "Ends"}));

    WriteAll(dir + "/setup.pgn", "[FEN \"5k3/9/9/9/9/9/9/9/9/4K4 w - - 0 1\"]\r\n1. E0-E1 F9-F8 2. E1-E0 F8-F9 1/2-1/2\r\n");
    WriteAll(dir + "/sub/E.PGN", "[Result \"1-0\"]\r\n1. H2-E2 B9-C7\r\n2. H0-G2 A9-B9\r\n1-0\r\n");
}

// The records of a book file, in file order.
inline std::vector<BookRecord> ReadBook(const std::string& path)
{
    const std::string bytes = ReadAll(path);
    std::vector<BookRecord> out;
    for (std::size_t at = 0; at + kBookRecordSize <= bytes.size(); at += kBookRecordSize)
        out.push_back(DecodeBookRecord(reinterpret_cast<const std::uint8_t*>(bytes.data() + at)));
    return out;
}

// The key of the position after the moves from the start.
inline std::uint64_t KeyAfter(const std::vector<const char*>& moves)
{
    auto b = std::make_unique<CBoardState>();
    BoardFromFen(*b, StartFen);
    for (const char* m : moves) EXPECT_TRUE(BoardMakeMove(*b, M(m))) << m;
    return b->key;
}

} // namespace buildertest
