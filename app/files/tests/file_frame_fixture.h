// The real main window in a scratch program folder, for the tests of the
// game files and the clipboard: the test engine, a fixed clock, and helpers
// that answer the modal dialogs and message boxes the commands open.
#pragma once

#include "codepage.h"
#include "frame_test_support.h"
#include "game_files_test_util.h"
#include "main_frame.h"
#include "movegen.h"
#include "notation.h"
#include "profile.h"
#include "program_folder.h"
#include "program_text.h"
#include "resource_ids.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace filetest {

using gamefiles_test::Bytes;
using gamefiles_test::Gbk;

inline MoveCode M(const char* iccs) { return IccsToMove(iccs); }

// A local time as the program's clock gives it.
inline std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

inline std::string ReadAll(const std::string& path) { return gamefiles_test::Str(gamefiles_test::ReadBytes(path)); }

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    gamefiles_test::WriteBytes(path, Bytes(bytes.begin(), bytes.end()));
}

using apptest::WaitFor;
using apptest::WhenShown;

// Answers every message box that opens while it lives, noting what it said.
class BoxAnswerer {
public:
    struct Box {
        QMessageBox::Icon icon;
        QString title, text;
    };
    BoxAnswerer()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            boxes.push_back({box->icon(), box->windowTitle(), box->text()});
            box->done(QMessageBox::Ok);
        });
        m_timer.start();
    }
    std::vector<Box> boxes;

private:
    QTimer m_timer;
};

// The window on the test engine with the program's clock fixed, GBK
// notation and the program's header defaults.
class FileFrameTest : public apptest::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        if (HasFatalFailure()) return;
        MakeDirectory(m_dir + "log");
        SelectNotationTables(0);
        SetNotationCodePage(CP_GBK);
        InstallProgramHeaderDefaults();
        SetProgramNow(LocalTime(2009, 2, 3, 9, 5, 7));
    }

    void TearDown() override
    {
        Stop();
        SetProgramNow(0);
        SetGameHeaderDefaults(nullptr);
        SetPgnBig5Mapping(nullptr);
        SelectNotationTables(0);
        SetNotationCodePage(CP_GBK);
        FrameTest::TearDown();
    }

    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(apptest::OpenFrame(m_frame));
        m_frame->SetPosition(StartFen);
    }

    void Stop() { apptest::CloseFrame(m_frame); }

    // User moves from the current position.
    void Play(std::initializer_list<const char*> moves)
    {
        for (const char* m : moves) {
            const int before = m_frame->m_game.moveCount;
            m_frame->OnUserMove(M(m));
            ASSERT_EQ(m_frame->m_game.moveCount, before + 1) << m;
        }
    }

    // Columns 2 to 6 of a record row.
    void Comment(int row, std::initializer_list<const char*> columns)
    {
        int c = 2;
        for (const char* text : columns) m_frame->m_recordModel.SetText(row, c++, text);
    }

    std::vector<std::string> Column(int c) const
    {
        std::vector<std::string> out;
        for (int r = 0; r < m_frame->m_recordModel.Count(); ++r) out.push_back(m_frame->m_recordModel.Text(r, c));
        return out;
    }

    std::string Fen() const { return BoardToFen(m_frame->m_game); }
    std::string LastGame() const { return ReadAll(m_dir + "LastGame.pgn"); }
    std::string Path(const std::string& name) const { return m_dir + name; }

    // Names of the files in the log folder.
    std::vector<std::string> LogFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir + "log")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A language of the program as the game files see it: its notation tables
// (0 GBK, 1 Big5) and its code page (0: the English interface).
struct FileLanguage {
    int tables, codePage;
};
inline constexpr FileLanguage kEnglish{0, 0}, kSimplified{0, CP_GBK}, kTraditional{1, CP_BIG5};

// The moves of a legal game of the given length from the start position,
// the same every time.
inline std::vector<MoveCode> SomeGame(int plies)
{
    std::mt19937 rng(34);
    CBoardState board;
    for (;;) {
        BoardFromFen(board, StartFen);
        std::vector<MoveCode> moves;
        CMoveList list;
        while (static_cast<int>(moves.size()) < plies) {
            GenerateLegalMoves(list, board);
            if (list.count == 0) break;
            moves.push_back(list.moves[rng() % static_cast<unsigned>(list.count)]);
            BoardMakeMove(board, moves.back());
        }
        if (static_cast<int>(moves.size()) == plies) return moves;
    }
}

// The moves in Chinese notation as the program writes them with the GBK
// tables (tables 0) or the Big5 tables (1), in UTF-8: "1. 炮二平五 马８进７ 2. ...".
inline std::string ChineseMoveText(const std::vector<MoveCode>& moves, int tables)
{
    const int selected = SelectedNotationTables();
    SelectNotationTables(tables);
    CBoardState board;
    BoardFromFen(board, StartFen);
    std::vector<std::string> texts;
    MoveListToText(board, moves.data(), static_cast<int>(moves.size()), &texts, true);
    SelectNotationTables(selected);
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i % 2 == 0 ? (i ? " " : "") + std::to_string(i / 2 + 1) + ". " : std::string(" ")) +
               ConvertCodePage(texts[i], tables == 1 ? CP_BIG5 : CP_GBK, CP_UTF8);
    return out;
}

// The header lines of LastGame.pgn for the defaults (names RED and BLACK,
// titles 紅方 and 黑方, the test clock's date).
inline std::string DefaultHeader(const std::string& fen, const std::string& result, const std::string& timeControl)
{
    return "[Fen \"" + fen + "\"]\r\n[Event \"\"]\r\n[Site \"\"]\r\n[Date \"2009-02-03\"]\r\n[Round \"\"]\r\n"
           "[Red \"RED\"]\r\n[RedTitle \"" + Gbk("紅方") + "\"]\r\n[Black \"BLACK\"]\r\n[BlackTitle \"" + Gbk("黑方") +
           "\"]\r\n[Result \"" + result + "\"]\r\n[TimeControl \"" + timeControl + "\"]\r\n";
}

} // namespace filetest
