// LastGame.pgn and the archive in log/, in the real main window: the text
// byte for byte, reading it back, File New, and the games that must not be
// lost (an unreadable LastGame.pgn, a failed archive, hostile names).
#include "file_frame_fixture.h"

#include "game_text.h"
#include "res_strings.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

using namespace filetest;

namespace {

using LastGameTest = FileFrameTest;

const std::string kStart = StartFen;

// The two rows of 炮二平五 马８进７ with the comment of a freshly played move.
std::string TwoMoveLines()
{
    return "1. " + Gbk("炮二平五") + " {0\t0\t0\t \t?\t?}\r\n" + " " + Gbk("马８进７") + " {0\t0\t0\t \t?\t?}\r\n";
}

TEST_F(LastGameTest, TheTextIsExactForEveryTimeModeWithAndWithoutMoves)
{
    Start();
    struct Case {
        const char* name;
        int timeMode;
        bool moves, computerRed, computerBlack;
        std::string timeControl, tags, lines;
    };
    const Case cases[] = {
        {"mode 0, computer red", 0, true, true, false, "30-3", "[RedComputer \"Velmora\"]\r\n", TwoMoveLines()},
        {"mode 1, both computers", 1, true, true, true, "30-30-30-30-3",
         "[RedComputer \"Velmora\"]\r\n[BlackComputer \"Velmora\"]\r\n", TwoMoveLines()},
        {"mode 2, no moves", 2, false, false, false, "", "", ""},
        {"mode 0, no moves", 0, false, false, false, "30-3", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteProfileInt("TIME", "TimeMode", c.timeMode);
        m_frame->SetPosition(StartFen);
        if (c.moves) {
            Play({"h2e2", "h9g7"});
            Comment(0, {"0", "0", "0", "?", "?"});
            Comment(1, {"0", "0", "0", "?", "?"});
        }
        m_frame->m_computerRed = c.computerRed;
        m_frame->m_computerBlack = c.computerBlack;
        ASSERT_TRUE(m_frame->SaveLastGame());
        EXPECT_EQ(LastGame(), DefaultHeader(kStart, "*", c.timeControl) + c.tags + "\r\n\r\n" + c.lines);
        m_frame->m_computerRed = m_frame->m_computerBlack = 0;
    }
}

TEST_F(LastGameTest, EveryMoveRewritesTheFileAndTheNamesFollowTheProfile)
{
    WriteProfileString("SAVEINFO", "RED", Gbk("许银川"));
    WriteProfileString("SAVEINFO", "BLACK", "");  // empty: the title stands in
    Start();
    Play({"h2e2"});
    const std::string text = LastGame();
    EXPECT_NE(text.find("[Red \"" + Gbk("许银川") + "\"]"), std::string::npos);
    EXPECT_NE(text.find("[Black \"" + Gbk("黑方") + "\"]"), std::string::npos);
    EXPECT_NE(text.find("1. " + Gbk("炮二平五") + " {"), std::string::npos);
    Play({"h9g7"});
    EXPECT_NE(LastGame().find(" " + Gbk("马８进７") + " {"), std::string::npos);
}

TEST_F(LastGameTest, ACaptureIsFoundAgainAndCommentsComeBackAfterARestart)
{
    Start();
    // The cannon takes the knight: the row shows "!", the file does not.
    Play({"h2e2", "h9g7", "e2e6", "b9c7", "e6a6"});
    ASSERT_NE(m_frame->m_recordModel.Text(2, 1).find('!'), std::string::npos);
    Comment(0, {"12", "8", "1.5", "?", "?"});
    Comment(2, {"-30", "9", "2.25", "c9c8", "45"});
    m_frame->m_resultText = "1-0";
    ASSERT_TRUE(m_frame->SaveLastGame());
    const std::string saved = LastGame();
    EXPECT_EQ(saved.find('!'), std::string::npos);
    const std::vector<std::string> c2 = Column(2), c5 = Column(5), c6 = Column(6);
    Stop();

    Start();
    ASSERT_TRUE(m_frame->LoadLastGame());
    EXPECT_EQ(m_frame->m_game.moveCount, 5);
    EXPECT_EQ(Column(2), c2);
    EXPECT_EQ(Column(5), c5);
    EXPECT_EQ(Column(6), c6);
    // A finished game comes back finished, and counts as changed.
    EXPECT_EQ(m_frame->m_resultText, "1-0");
    EXPECT_EQ(m_frame->m_gameChanged, 1);
    // Reading and writing again gives the same bytes.
    ASSERT_TRUE(m_frame->SaveLastGame());
    EXPECT_EQ(LastGame(), saved);
}

TEST_F(LastGameTest, MateScoresComeBackWholeAfterARestart)
{
    Start();
    Play({"h2e2", "h9g7", "h0g2"});
    // The engine's own mate texts, with a blank inside.
    Comment(0, {"mate 1", "5", "0.25", "?", "?"});
    Comment(1, {"-Mate 3", "12", "1.5", "b9c7", "mate -2"});
    Comment(2, {"Mate", "7", "2", "?", "?"});
    ASSERT_TRUE(m_frame->SaveLastGame());
    std::vector<std::vector<std::string>> before;
    for (int c = 2; c <= 6; ++c) before.push_back(Column(c));
    Stop();

    Start();
    ASSERT_TRUE(m_frame->LoadLastGame());
    ASSERT_EQ(m_frame->m_game.moveCount, 3);
    for (int c = 2; c <= 6; ++c) EXPECT_EQ(Column(c), before[static_cast<std::size_t>(c - 2)]) << "column " << c;
}

// The analysis columns come back after a restart, and are written again,
// whatever language wrote LastGame.pgn and whatever language reads it: the
// English interface (coordinates in the record, Chinese in the file), the
// Traditional one reading a GBK file, the Simplified and the English one
// reading a Big5 file.
TEST_F(LastGameTest, CommentsSurviveARestartInEveryLanguage)
{
    const FileLanguage english = kEnglish, simplified = kSimplified, traditional = kTraditional;
    struct Case {
        const char* name;
        FileLanguage writer, reader;
    } cases[] = {
        {"English", english, english},
        {"Simplified file in Traditional", simplified, traditional},
        {"English file in Traditional", english, traditional},
        {"Traditional file in Simplified", traditional, simplified},
        {"Traditional file in English", traditional, english},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectNotationTables(c.writer.tables);
        SetNotationCodePage(c.writer.codePage);
        Start();
        Play({"h2e2", "h9g7", "e2e6", "b9c7", "h0g2"});
        Comment(0, {"16", "8", "0.554", "?", "?"});
        Comment(1, {"-20", "9", "1.25", "h0g2", "30"});
        Comment(2, {"mate 3", "12", "2", "?", "?"});
        Comment(3, {"-45", "10", "3.5", "c3c4", "50"});
        Comment(4, {"", "", "", "?", "?"});  // no analysis: empty columns stay empty
        ASSERT_TRUE(m_frame->SaveLastGame());
        std::vector<std::vector<std::string>> before;
        for (int col = 2; col <= 6; ++col) before.push_back(Column(col));
        Stop();

        SelectNotationTables(c.reader.tables);
        SetNotationCodePage(c.reader.codePage);
        Start();
        ASSERT_TRUE(m_frame->LoadLastGame());
        ASSERT_EQ(m_frame->m_game.moveCount, 5);
        for (int col = 2; col <= 6; ++col) EXPECT_EQ(Column(col), before[static_cast<std::size_t>(col - 2)]) << "column " << col;
        // The next save keeps them.
        ASSERT_TRUE(m_frame->SaveLastGame());
        EXPECT_NE(LastGame().find(" {16\t8\t0.554\t \t?\t?}\r\n"), std::string::npos);
        EXPECT_NE(LastGame().find(" {-45\t10\t3.5\tc3c4\t50}\r\n"), std::string::npos);
        Stop();
    }
}

TEST_F(LastGameTest, AnUnreadableLastGameIsKeptInTheLogBeforeTheFirstSave)
{
    // Too large for the reader, and damaged: neither loads, both are kept.
    const std::pair<const char*, std::string> files[] = {
        {"too large", "[Fen \"" + kStart + "\"]\r\n" + std::string(300000, 'x')},
        {"no position", "[Fen \"this is no position\"]\r\n1. h2-e2"},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        WriteAll(Path("LastGame.pgn"), bytes);
        Start();
        EXPECT_FALSE(m_frame->LoadLastGame());
        m_frame->SetPosition(StartFen);
        // Nothing is written before the first save.
        EXPECT_EQ(LastGame(), bytes);
        ASSERT_TRUE(m_frame->SaveLastGame());
        EXPECT_EQ(ReadAll(Path("log/RED-BLACK-2009-02-03 09_05_07 unreadable.pgn")), bytes);
        EXPECT_EQ(LastGame().rfind("[Fen", 0), 0u);
        // Later saves keep only the current game.
        ASSERT_TRUE(m_frame->SaveLastGame());
        EXPECT_EQ(LogFiles().size(), 1u);
        Stop();
        std::filesystem::remove(Path("log/RED-BLACK-2009-02-03 09_05_07 unreadable.pgn"));
    }
    // A missing LastGame.pgn is simply not there: nothing goes to the log.
    std::filesystem::remove(Path("LastGame.pgn"));
    Start();
    EXPECT_FALSE(m_frame->LoadLastGame());
    ASSERT_TRUE(m_frame->SaveLastGame());
    EXPECT_TRUE(LogFiles().empty());
}

// ---------------------------------------------------------------- archive

TEST_F(LastGameTest, FileNewArchivesTheChangedGameOnceUnderTheTimeOfItsReplacement)
{
    Start();
    // No move since the game was set: no archive.
    ASSERT_TRUE(m_frame->OnCommand(ID_FILE_NEW));
    EXPECT_TRUE(LogFiles().empty());
    EXPECT_EQ(LastGame(), DefaultHeader(kStart, "*", "30-3") + "\r\n\r\n");

    Play({"h2e2"});
    const std::string before = LastGame();
    ASSERT_TRUE(m_frame->OnCommand(ID_FILE_NEW));
    ASSERT_EQ(LogFiles(), std::vector<std::string>{"RED-BLACK-2009-02-03 09_05_07.pgn"});
    EXPECT_EQ(ReadAll(Path("log/RED-BLACK-2009-02-03 09_05_07.pgn")), before);
    EXPECT_EQ(m_frame->m_game.moveCount, 0);
    EXPECT_EQ(m_frame->m_gameChanged, 0);
    EXPECT_EQ(LastGame(), DefaultHeader(kStart, "*", "30-3") + "\r\n\r\n");

    // A second game replaced within the same second leaves the first copy alone.
    Play({"b2e2"});
    ASSERT_TRUE(m_frame->OnCommand(ID_FILE_NEW));
    EXPECT_EQ(LogFiles().size(), 1u);
    EXPECT_EQ(ReadAll(Path("log/RED-BLACK-2009-02-03 09_05_07.pgn")), before);
    // The next second gets its own.
    SetProgramNow(LocalTime(2009, 2, 3, 9, 5, 8));
    Play({"b2e2"});
    ASSERT_TRUE(m_frame->OnCommand(ID_FILE_NEW));
    EXPECT_EQ(LogFiles().size(), 2u);
}

TEST_F(LastGameTest, TheArchiveNameComesFromTheProfileNotFromThePlayers)
{
    Start();
    struct Case {
        std::string red, black, file;
    };
    const std::string long300(300, 'n');
    const Case cases[] = {
        {Gbk("甲"), Gbk("乙"), "甲-乙-2009-02-03 09_05_07.pgn"},
        {"../../x", "a/b", ".._.._x-a_b-2009-02-03 09_05_07.pgn"},
        {"a\\b", std::string("c\x01" "d\x7f", 4), "a_b-cd-2009-02-03 09_05_07.pgn"},
        {long300, "b", std::string(80, 'n') + "-b-2009-02-03 09_05_07.pgn"},
        // 100 characters of three bytes each: 26 whole ones fit in 80 bytes.
        {[] { std::string s; for (int i = 0; i < 100; ++i) s += Gbk("甲"); return s; }(), "b", [] {
             std::string s;
             for (int i = 0; i < 26; ++i) s += "甲";
             return s + "-b-2009-02-03 09_05_07.pgn";
         }()},
    };
    int second = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteProfileString("SAVEINFO", "RED", c.red);
        WriteProfileString("SAVEINFO", "BLACK", c.black);
        SetProgramNow(LocalTime(2009, 2, 3, 9, 5, 7));
        Play({second % 2 ? "b2e2" : "h2e2"});
        m_frame->m_gameHeader.Red = "someone else";
        ASSERT_TRUE(m_frame->ArchiveLastGame());
        EXPECT_TRUE(std::filesystem::exists(Path("log/" + c.file)));
        EXPECT_EQ(LogFiles().size(), 1u) << "every archive stays inside log/";
        std::filesystem::remove_all(Path("log"));
        MakeDirectory(Path("log"));
        m_frame->SetPosition(StartFen);
        ++second;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("x")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_dir).parent_path().parent_path() / "x"));
}

TEST_F(LastGameTest, AFailedArchiveIsReportedAndTheNewGameStillStarts)
{
    Start();
    Play({"h2e2"});
    // A file where the log folder should be.
    std::filesystem::remove_all(Path("log"));
    WriteAll(Path("log"), "not a folder");
    ASSERT_TRUE(m_frame->OnCommand(ID_FILE_NEW));
    EXPECT_EQ(m_frame->m_game.moveCount, 0);
    EXPECT_TRUE(m_frame->StatusText().contains(QStringLiteral("RED-BLACK-2009-02-03 09_05_07.pgn")));
    EXPECT_TRUE(m_frame->m_engineOutput.Contains("RED-BLACK-2009-02-03 09_05_07.pgn", kMessageColour));
}

// With the English language file in force, the program's messages on the
// status line are English: a failed archive, a position that does not read,
// pondering and book use switched.
TEST_F(LastGameTest, StatusLineMessagesAreInTheInterfaceLanguage)
{
    CLanguageTable english;
    ASSERT_TRUE(english.Load(KOV_BIN_DIR "/eng.lang"));
    SetLanguageTable(&english);
    struct Restore {
        ~Restore() { SetLanguageTable(nullptr); }
    } builtIn;
    auto chinese = [](const QString& text) {
        for (const QChar c : text)
            if (c.unicode() >= 0x3000) return true;
        return false;
    };
    Start();

    Play({"h2e2"});
    std::filesystem::remove_all(Path("log"));
    WriteAll(Path("log"), "not a folder");
    ASSERT_TRUE(m_frame->OnCommand(ID_FILE_NEW));
    const QString archive = m_frame->StatusText();
    EXPECT_TRUE(archive.startsWith(QStringLiteral("Could not archive the game: ") + QString::fromStdString(Path("log/"))))
        << archive.toStdString();
    EXPECT_TRUE(archive.contains(QStringLiteral("RED-BLACK-2009-02-03 09_05_07.pgn (")));
    EXPECT_TRUE(archive.endsWith(QString::fromLocal8Bit(std::strerror(ENOTDIR)) + QLatin1Char(')'))) << archive.toStdString();
    EXPECT_TRUE(m_frame->m_engineOutput.Contains(archive.toStdString(), kMessageColour));

    struct Case {
        std::function<void()> act;
        const char* shown;
    } cases[] = {
        {[&] { m_frame->SetPosition("rnbakabnr/9/x w"); }, "Invalid position: rnbakabnr/9/x w"},
        {[&] { m_frame->OnCommand(ID_PONDER); }, "Pondering on."},
        {[&] { m_frame->OnCommand(ID_PONDER); }, "Pondering off."},
        {[&] { m_frame->OnCommand(ID_USE_BOOK); }, "Using the opening book."},
        {[&] { m_frame->OnCommand(ID_USE_BOOK); }, "Not using the opening book."},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(m_frame->StatusText().toStdString(), c.shown);
        EXPECT_FALSE(chinese(m_frame->StatusText())) << m_frame->StatusText().toStdString();
    }
}

TEST_F(LastGameTest, FileNewWaitsWhileTheEngineIsStopping)
{
    Start();
    Play({"h2e2"});
    m_frame->m_engine.m_bStopping = 1;
    EXPECT_FALSE(m_frame->QueryCommandUI(ID_FILE_NEW).enabled);
    EXPECT_FALSE(m_frame->OnCommand(ID_FILE_NEW));
    m_frame->OnFileNew();
    EXPECT_EQ(m_frame->m_game.moveCount, 1);
    EXPECT_TRUE(LogFiles().empty());
    m_frame->m_engine.m_bStopping = 0;
    EXPECT_TRUE(m_frame->QueryCommandUI(ID_FILE_NEW).enabled);
}

// ---------------------------------------------------------------- header defaults

TEST_F(LastGameTest, HeaderDefaultsFollowTheProfileTheLanguageAndTheTestClock)
{
    WriteProfileString("SAVEINFO", "RED", "Ann");
    CGameHeader h;
    EXPECT_EQ(h.Red, "Ann");
    EXPECT_EQ(h.Black, "BLACK");
    EXPECT_EQ(h.RedTitle, Gbk("紅方"));
    EXPECT_EQ(h.Date, "2009-02-03");
    // Big5 tables: the titles are Big5.
    SelectNotationTables(1);
    ResetGameHeader(h);
    EXPECT_EQ(h.BlackTitle, ConvertCodePage(Gbk("黑方"), CP_GBK, CP_BIG5));
    SelectNotationTables(0);
    EXPECT_EQ(FormatTimeStamp(), "2009-02-03 09_05_07");
}

TEST_F(LastGameTest, MoveTextsFollowTheSelectedTablesWhateverTheLanguage)
{
    // Big5 tables with code page 936 (cht.lang failed to load).
    SelectNotationTables(1);
    SetNotationCodePage(CP_GBK);
    Start();
    Play({"h2e2", "h9g7"});
    EXPECT_EQ(m_frame->m_recordModel.Text(1, 1), "馬８進７");
    ASSERT_TRUE(m_frame->SaveLastGame());
    EXPECT_NE(LastGame().find(ConvertCodePage(Gbk("馬８進７"), CP_GBK, CP_BIG5)), std::string::npos);
}

// ---------------------------------------------------------------- long games

TEST_F(LastGameTest, ALongestGameWithFullCommentsStaysUnderTheReadersBoundAndReloads)
{
    Start();
    std::string game = kStart + " moves";
    static const char* cycle[] = {"h0g2", "h9g7", "g2h0", "g7h9"};
    for (int i = 0; i < kMaxGamePlies; ++i) game += std::string(" ") + cycle[i % 4];
    m_frame->SetPosition(game.c_str());
    ASSERT_EQ(m_frame->m_recordModel.Count(), kMaxGamePlies);
    for (int r = 0; r < kMaxGamePlies; ++r) Comment(r, {"-1234", "24", "123.456", "h9g7", "-1234"});
    ASSERT_TRUE(m_frame->SaveLastGame());
    const std::string saved = LastGame();
    EXPECT_LT(saved.size(), kMaxPgnFileSize);
    const std::vector<std::string> c4 = Column(4);
    m_frame->SetPosition(StartFen);
    ASSERT_TRUE(m_frame->LoadLastGame());
    EXPECT_EQ(m_frame->m_game.moveCount, kMaxGamePlies);
    EXPECT_EQ(Column(4), c4);
}

} // namespace
