/*
 * Fills a folder with random Chinese chess games as PGN, XQF and MXQ files, adding repeated games
 * and broken files on request. Each new game starts on a path through a shared opening tree, so
 * that games have openings in common, and goes on with random legal moves. The moves, result and
 * names gathered in a GeneratedGame are then turned into text or bytes by the builder for its
 * format and written out. Chance comes from seeded generators, so the same options give the same
 * games, and adding, dropping or reordering a draw changes what follows.
 */
#include "game_folder_generator.h"

#include "code_page.h"
#include "game_file_writers.h"
#include "movegen.h"
#include "notation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace {

// A small, fully determined generator (the same numbers on every system).
class CRandom {
public:
    // Xorshift cannot leave a state of zero, so the added constant gives seed 0 a usable start.
    explicit CRandom(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL) {}
    std::uint32_t Next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return static_cast<std::uint32_t>((m_state * 0x2545F4914F6CDD1DULL) >> 32);
    }
    // Gives 0 to n - 1. For n of 1 or less no number is drawn, so the sequence does not move on.
    int Below(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint64_t m_state;
};

// A random legal move of the side to move; 0 when there is none.
MoveCode RandomLegalMove(CBoardState& b, CRandom& rng)
{
    CMoveList list;
    GeneratePseudoMoves(list, b);
    int n = list.count;
    // Draws without putting back: a move that fails is overwritten by the last one and the list
    // shrinks, so the loop ends after at most list.count tries. Each trial move is undone before
    // returning, which leaves b as it was.
    while (n > 0) {
        const int i = rng.Below(n);
        const MoveCode m = list.moves[i];
        if (BoardMakeMove(b, m)) {
            const bool exposed = LastMoverExposed(b);
            BoardUndoMove(b, m);
            if (!exposed) return m;
        }
        list.moves[i] = list.moves[--n];
    }
    return 0;
}

// The opening tree: each node's moves, found by the moves leading to it.
class COpeningTree {
public:
    // The changed seed gives the tree a number stream apart from the caller's, which may start
    // from the same seed.
    COpeningTree(std::uint32_t seed, int depth) : m_rng(seed ^ 0xA5A5A5A5u), m_depth(depth) {}

    // Plays a random path of the tree on b (from the start position).
    void PlayPath(CBoardState& b, CRandom& pick, std::vector<MoveCode>& moves)
    {
        // The key names only the moves played, not the position, so b must be at the start
        // position on every call.
        std::string path;
        for (int ply = 0; ply < m_depth; ++ply) {
            std::vector<MoveCode>& children = m_children[path];
            // A node grows on its first visit and is reused afterwards. It aims at 1 to 3
            // different moves; since draws can repeat, it gets three tries per wanted move, so a
            // width of 2 may still end with one child after 6 tries.
            if (children.empty()) {
                const int width = 1 + m_rng.Below(3);
                for (int i = 0; i < width * 3 && static_cast<int>(children.size()) < width; ++i) {
                    const MoveCode m = RandomLegalMove(b, m_rng);
                    if (m == 0) break;
                    if (std::find(children.begin(), children.end(), m) == children.end()) children.push_back(m);
                }
                if (children.empty()) return;
            }
            const MoveCode m = children[static_cast<std::size_t>(pick.Below(static_cast<int>(children.size())))];
            BoardMakeMove(b, m);
            moves.push_back(m);
            path += MoveToIccs(m);
        }
    }

private:
    CRandom m_rng;
    int m_depth;
    std::map<std::string, std::vector<MoveCode>> m_children;
};

// Extends a game already played on b, so moves must match the board. With minPlies 10 and maxPlies
// 12 the target is 10 plus 0 to 2. A game that ends between minPlies and the target is kept; after
// 20 shorter ones the result is just the given prefix, with b back at its end.
std::vector<MoveCode> PlayOn(CBoardState& b, std::vector<MoveCode> moves, CRandom& rng, int minPlies, int maxPlies)
{
    const int target = minPlies + rng.Below(maxPlies - minPlies + 1);
    const std::size_t prefix = moves.size();
    for (int attempt = 0; attempt < 20; ++attempt) {
        while (static_cast<int>(moves.size()) < target) {
            const MoveCode m = RandomLegalMove(b, rng);
            if (m == 0) break;
            BoardMakeMove(b, m);
            moves.push_back(m);
        }
        if (static_cast<int>(moves.size()) >= minPlies) break;
        // Mated too early: take the random part back and play it again.
        while (moves.size() > prefix) {
            BoardUndoMove(b, moves.back());
            moves.pop_back();
        }
    }
    return moves;
}

std::string Gbk(const char* utf8) { return ConvertCodePage(utf8, CP_UTF8, CP_GBK); }

const char* const kNames[] = {"许银川", "吕钦", "胡荣华", "赵国荣", "王天一", "洪智", "蒋川", "郑惟桐",
                              "柳大华", "李来群", "徐天红", "于幼华"};
const char* const kEvents[] = {"全国个人赛", "甲级联赛", "友谊赛", "大师邀请赛"};

// The result is drawn without a look at the board: 8 in 20 for red, 6 for black, 5 draws and 1
// unknown.
std::string ResultText(CRandom& rng)
{
    const int r = rng.Below(20);
    if (r < 8) return "1-0";
    if (r < 14) return "0-1";
    if (r < 19) return "1/2-1/2";
    return "*";
}

std::string PgnText(const GeneratedGame& g, bool chinese, bool fenTag)
{
    std::string t = "[Game \"Chinese Chess\"]\r\n";
    if (!g.event.empty()) t += "[Event \"" + g.event + "\"]\r\n";
    if (!g.date.empty()) t += "[Date \"" + g.date + "\"]\r\n";
    if (!g.red.empty()) t += "[Red \"" + g.red + "\"]\r\n";
    if (!g.black.empty()) t += "[Black \"" + g.black + "\"]\r\n";
    t += "[Result \"" + g.result + "\"]\r\n";
    if (fenTag) t += std::string("[FEN \"") + StartFen + " - - 0 1\"]\r\n";
    auto board = std::make_unique<CBoardState>();
    BoardFromFen(*board, StartFen);
    std::vector<std::string> texts;
    if (chinese) {
        MoveListToText(*board, g.moves.data(), static_cast<int>(g.moves.size()), &texts, true);
    } else {
        for (MoveCode m : g.moves) {
            std::string s = MoveToIccs(m);
            s.insert(2, 1, '-');
            texts.push_back(s);
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i % 2 == 0) t += std::to_string(i / 2 + 1) + ". ";
        t += texts[i];
        t += i % 2 == 0 ? " " : "\r\n";
    }
    // The result closes the move text; "*" is left out there (the reader
    // would take it for a move), the tag holds it.
    if (g.result != "*") t += " " + g.result;
    t += "\r\n";
    return t;
}

// True when the Chinese move texts read back as the same moves.
bool ChineseRoundTrips(const std::vector<MoveCode>& moves)
{
    auto board = std::make_unique<CBoardState>();
    BoardFromFen(*board, StartFen);
    const std::string text = MoveListToText(*board, moves.data(), static_cast<int>(moves.size()), nullptr, true);
    std::string want;
    for (MoveCode m : moves) want += (want.empty() ? "" : " ") + MoveToIccs(m);
    // GenerateGameFolder falls back to coordinates when this fails, so a Chinese file holds text
    // that reads back as g.moves.
    return ChineseMovesToIccs(StartFen, text.c_str()) == want;
}

std::vector<std::uint8_t> XqfBytes(const GeneratedGame& g, bool encoded, CRandom& rng)
{
    XqfContent s;
    // Version 18 also turns on the piece rotation in BuildXqf. The key bytes are 1 to 250, drawn
    // anew for each file; keyMask and keyOr keep their defaults.
    s.version = encoded ? 18 : 10;
    if (encoded)
        for (auto& k : s.keyBytes) k = static_cast<std::uint8_t>(1 + rng.Below(250));
    s.result = g.result == "1-0" ? 1 : g.result == "0-1" ? 2 : g.result == "1/2-1/2" ? 3 : 0;
    if (!g.event.empty()) s.texts.push_back({kXqfEventSlot, g.event});
    if (!g.date.empty()) s.texts.push_back({kXqfDateSlot, g.date});
    if (!g.red.empty()) s.texts.push_back({kXqfRedSlot, g.red});
    if (!g.black.empty()) s.texts.push_back({kXqfBlackSlot, g.black});
    // The empty braces are the comment; length and flags take their defaults, so each record but
    // the last announces a next move.
    for (MoveCode m : g.moves) s.moves.push_back({XqfPositionValue(MoveSrc(m)), XqfPositionValue(MoveDst(m)), {}});
    return BuildXqf(s);
}

std::vector<std::uint8_t> MxqBytes(const GeneratedGame& g)
{
    const char* mark = g.result == "1-0" ? "-胜-" : g.result == "0-1" ? "-负-" : g.result == "1/2-1/2" ? "-和-" : "-";
    std::vector<std::string> strings = {Gbk("网络"), g.date, g.red + Gbk(mark) + g.black, "1500", "1600", "20",
                                        "1", "3", "", "", Gbk("认输")};
    strings.push_back("Moves");
    for (MoveCode m : g.moves) strings.push_back(MxqMoveText(m));
    strings.push_back("Ends");
    return BuildMxq(strings);
}

std::vector<std::uint8_t> BrokenBytes(CRandom& rng)
{
    switch (rng.Below(3)) {
    case 0: { // an XQF file cut inside its header
        std::vector<std::uint8_t> b = BuildXqf(XqfContent{});
        b.resize(static_cast<std::size_t>(100 + rng.Below(800)));
        return b;
    }
    case 1: { // not an XQF file at all
        std::vector<std::uint8_t> b(2000);
        for (auto& c : b) c = static_cast<std::uint8_t>(rng.Next());
        b[0] = 'Z';
        return b;
    }
    default: // too short to hold a header
        return {'X', 'Q', 10};
    }
}

bool WriteAll(const std::string& path, const void* data, std::size_t size, std::string* error)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so the test after it also catches a late write error; a failed
    // open shows up there too.
    f.close();
    if (f) return true;
    if (error) *error = "cannot write " + path;
    return false;
}

} // namespace

std::vector<MoveCode> RandomGame(std::uint32_t seed, int minPlies, int maxPlies)
{
    CRandom rng(seed);
    auto b = std::make_unique<CBoardState>();
    BoardFromFen(*b, StartFen);
    return PlayOn(*b, {}, rng, minPlies, maxPlies);
}

bool GenerateGameFolder(const GameFolderOptions& options, std::vector<GeneratedGame>* games, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(options.out, ec);
    // The error code is not read: a folder that already exists is fine, and this test decides.
    if (!fs::is_directory(options.out)) {
        if (error) *error = "cannot make " + options.out;
        return false;
    }
    CRandom rng(options.seed);
    COpeningTree tree(options.seed, options.treeDepth);
    auto board = std::make_unique<CBoardState>();
    std::vector<GeneratedGame> written;
    const int perFolder = options.gamesPerFolder > 0 ? options.gamesPerFolder : 500;
    const int total = options.games + options.duplicates + options.broken;

    for (int n = 0; n < total; ++n) {
        // Folder: d000, d001, ...; every fourth one holds its files one level deeper.
        const int folderNo = n / perFolder;
        std::string folder = options.out + "/d" + std::to_string(1000 + folderNo).substr(1);
        if (folderNo % 4 == 3) folder += "/sub";
        fs::create_directories(folder, ec);

        GeneratedGame g;
        std::vector<std::uint8_t> bytes;
        std::string text;
        std::string ext;
        // With no game written yet there is nothing to copy, so a duplicate becomes a new game: 0
        // games and 3 duplicates give one new game and two copies.
        if (n < options.games || (n < options.games + options.duplicates && written.empty())) {
            BoardFromFen(*board, StartFen);
            std::vector<MoveCode> moves;
            tree.PlayPath(*board, rng, moves);
            g.moves = PlayOn(*board, std::move(moves), rng, options.minPlies, options.maxPlies);
            g.result = ResultText(rng);
            const int named = rng.Below(10);
            if (named > 0) {
                g.red = Gbk(kNames[rng.Below(12)]);
                g.black = Gbk(kNames[rng.Below(12)]);
                // Adding 101 and cutting the first digit pads to two places: 101 + 2 becomes "03".
                // Days stop at 28, which every month has.
                g.date = std::to_string(1990 + rng.Below(30)) + "." + std::to_string(101 + rng.Below(12)).substr(1) +
                         "." + std::to_string(101 + rng.Below(28)).substr(1);
                if (named > 4) g.event = Gbk(kEvents[rng.Below(4)]);
            }
            // Out of 20: 7 Chinese PGN, 3 coordinate PGN, 3 plain XQF, 3 encoded XQF and 4 MXQ.
            const int f = rng.Below(20);
            g.format = f < 7    ? GeneratedFormat::ChinesePgn
                       : f < 10 ? GeneratedFormat::CoordinatePgn
                       : f < 13 ? GeneratedFormat::PlainXqf
                       : f < 16 ? GeneratedFormat::EncodedXqf
                                : GeneratedFormat::Mxq;
            if (g.format == GeneratedFormat::ChinesePgn && !ChineseRoundTrips(g.moves))
                g.format = GeneratedFormat::CoordinatePgn;
        } else if (n < options.games + options.duplicates) {
            // The copy keeps moves, names and format but gets a new path, and the FEN tag and XQF
            // keys are drawn again, so its bytes can differ from the earlier file's.
            const GeneratedGame& earlier = written[static_cast<std::size_t>(rng.Below(static_cast<int>(written.size())))];
            g = earlier;
        } else {
            g.format = GeneratedFormat::Broken;
        }

        switch (g.format) {
        case GeneratedFormat::ChinesePgn:
            text = PgnText(g, true, rng.Below(3) == 0);
            ext = ".pgn";
            break;
        case GeneratedFormat::CoordinatePgn:
            text = PgnText(g, false, false);
            ext = ".pgn";
            break;
        case GeneratedFormat::PlainXqf:
            bytes = XqfBytes(g, false, rng);
            ext = ".xqf";
            break;
        case GeneratedFormat::EncodedXqf:
            bytes = XqfBytes(g, true, rng);
            ext = ".xqf";
            break;
        case GeneratedFormat::Mxq:
            bytes = MxqBytes(g);
            ext = ".mxq";
            break;
        case GeneratedFormat::Broken:
            bytes = BrokenBytes(rng);
            ext = ".xqf";
            break;
        }
        if (rng.Below(10) == 0)
            for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        g.path = folder + "/g" + std::to_string(1000000 + n).substr(1) + ext;
        // PgnText returns at least its tags, so an empty text means a binary format.
        const bool ok = text.empty() ? WriteAll(g.path, bytes.data(), bytes.size(), error)
                                     : WriteAll(g.path, text.data(), text.size(), error);
        if (!ok) return false;
        // Broken files stay out of the pool that duplicates are picked from but are still reported
        // to the caller, whose list is appended to.
        if (g.format != GeneratedFormat::Broken) written.push_back(g);
        if (games) games->push_back(g);
    }
    return true;
}
