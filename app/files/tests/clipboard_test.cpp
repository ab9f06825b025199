// The clipboard commands of the real main window: copies in UTF-8, pastes of
// positions and games, and Paste enabled by every change of the clipboard.
#include "file_frame_fixture.h"

#include "clipboard_text.h"
#include "res_strings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace filetest;

namespace {

const std::string kStart = StartFen;

class ClipboardTest : public FileFrameTest {
protected:
    static void Put(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        QCoreApplication::processEvents();
    }
    // Bytes as another program offers them: "text/plain" in no named
    // encoding, or under the format it names.
    static void PutBytes(const std::string& bytes, const char* format = "text/plain")
    {
        auto* data = new QMimeData;
        data->setData(QLatin1String(format), QByteArray::fromStdString(bytes));
        QGuiApplication::clipboard()->setMimeData(data);
        QCoreApplication::processEvents();
    }
    static QString Clip() { return QGuiApplication::clipboard()->text(); }
    bool PasteEnabled() const { return m_frame->QueryCommandUI(ID_EDIT_PASTE).enabled; }
};

TEST_F(ClipboardTest, PasteFollowsEveryChangeOfTheClipboard)
{
    Put(QStringLiteral("nothing to paste"));
    Start();
    EXPECT_FALSE(PasteEnabled());
    struct Case {
        const char* name;
        QString text;
        bool pastable;
    };
    const QString fen = QString::fromLatin1(StartFen);
    const Case cases[] = {
        {"fen", fen, true},
        {"fen with moves and a line end", fen + " moves h2e2\r\n", true},
        {"fen after blanks", QStringLiteral("  \t") + fen, true},
        {"pgn with a fen tag", QStringLiteral("[Fen \"%1\"]\r\n1. h2-e2").arg(fen), true},
        {"pgn without one", QStringLiteral("[Event \"x\"]\r\n1. h2-e2"), false},
        {"words", QStringLiteral("hello"), false},
        {"empty", QString(), false},
        {"fen followed by too much", fen + QString(300000, QLatin1Char(' ')) + QStringLiteral("x"), false},
        {"large pgn", QStringLiteral("[Fen \"%1\"]\r\n").arg(fen) + QString(262145, QLatin1Char(' ')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.text);
        EXPECT_EQ(PasteEnabled(), c.pastable);
        EXPECT_EQ(m_frame->m_canPaste, c.pastable ? 1 : 0);
    }
    // After the frame is gone from the chain, changes no longer reach it.
    Put(fen);
    m_frame->LeaveClipboardChain();
    Put(QStringLiteral("hello"));
    EXPECT_EQ(m_frame->m_canPaste, 1);
}

TEST_F(ClipboardTest, APastedPositionIsTrimmedArchivedSetAndSaved)
{
    Start();
    Play({"c3c4"});
    Put(QString::fromLatin1(StartFen) + QStringLiteral(" moves h2e2 h9g7\r\n"));
    ASSERT_TRUE(m_frame->OnCommand(ID_EDIT_PASTE));
    EXPECT_EQ(m_frame->m_game.moveCount, 2) << "the last move survives the line end";
    EXPECT_EQ(LogFiles().size(), 1u);
    EXPECT_NE(LastGame().find(" " + Gbk("马８进７") + " {"), std::string::npos);

    Put(QStringLiteral(" rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w"));
    ASSERT_TRUE(m_frame->OnCommand(ID_EDIT_PASTE));
    EXPECT_EQ(m_frame->m_game.moveCount, 0);
    EXPECT_EQ(LastGame(), DefaultHeader(kStart, "*", "30-3") + "\r\n\r\n");
}

TEST_F(ClipboardTest, APastedGameBringsItsCommentsAndIsSavedAtOnce)
{
    Start();
    Play({"h2e2", "h9g7"});
    Comment(0, {"15", "7", "0.5", "b9c7", "20"});
    Comment(1, {"-8", "8", "1.25", "?", "?"});
    const std::vector<std::string> comments = Column(2);
    ASSERT_TRUE(m_frame->OnCommand(ID_COPY_GAME));
    // The copied game is LastGame.pgn's text, as UTF-8 on the clipboard.
    const std::string copied = Clip().toStdString();
    EXPECT_EQ(copied, ProgramToUtf8(m_frame->BuildGameText()));
    EXPECT_NE(copied.find("1. 炮二平五 {15\t7\t0.5\tb9c7\t20}"), std::string::npos);
    EXPECT_TRUE(PasteEnabled());

    m_frame->SetPosition(StartFen);
    ASSERT_TRUE(m_frame->OnCommand(ID_EDIT_PASTE));
    EXPECT_EQ(m_frame->m_game.moveCount, 2);
    EXPECT_EQ(Column(2), comments);
    EXPECT_EQ(Column(5), (std::vector<std::string>{"b9c7", "?"}));
    EXPECT_NE(LastGame().find(Gbk("1. 炮二平五 {15\t7\t0.5\tb9c7\t20}")), std::string::npos);
}

// A game copied by one language of the program pastes whole, with its
// analysis columns, in another: Simplified into Traditional (which has no
// 进, 车, 马), Traditional into English, English into Traditional.
TEST_F(ClipboardTest, ACopiedGamePastesWholeWithItsCommentsInAnotherLanguage)
{
    const FileLanguage english = kEnglish, simplified = kSimplified, traditional = kTraditional;
    struct Case {
        const char* name;
        FileLanguage writer, reader;
    } cases[] = {
        {"Simplified into Traditional", simplified, traditional},
        {"Traditional into English", traditional, english},
        {"English into Traditional", english, traditional},
    };
    const std::vector<MoveCode> moves = SomeGame(35);
    std::string game = kStart + " moves";
    for (MoveCode m : moves) game += " " + MoveToIccs(m);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectNotationTables(c.writer.tables);
        SetNotationCodePage(c.writer.codePage);
        Start();
        m_frame->SetPosition(game.c_str());
        ASSERT_EQ(m_frame->m_recordModel.Count(), 35);
        for (int r = 0; r < 35; ++r)
            Comment(r, {std::to_string(r * 7 - 100).c_str(), std::to_string(r % 20).c_str(), "0.5", r % 2 ? "h0g2" : "?",
                        r % 2 ? "30" : "?"});
        std::vector<std::vector<std::string>> before;
        for (int col = 2; col <= 6; ++col) before.push_back(Column(col));
        ASSERT_TRUE(m_frame->OnCommand(ID_COPY_GAME));
        Stop();

        SelectNotationTables(c.reader.tables);
        SetNotationCodePage(c.reader.codePage);
        Start();
        Play({"c3c4"});
        ASSERT_TRUE(m_frame->OnCommand(ID_EDIT_PASTE));
        ASSERT_EQ(m_frame->m_game.moveCount, 35);
        for (int col = 2; col <= 6; ++col) EXPECT_EQ(Column(col), before[static_cast<std::size_t>(col - 2)]) << "column " << col;
        Stop();
    }
}

// A Simplified game in UTF-8 from another program, offered as text or as
// bare bytes (xclip -t text/plain), pastes whole in the Traditional interface.
TEST_F(ClipboardTest, ASimplifiedUtf8GamePastesWholeInTheTraditionalInterface)
{
    SelectNotationTables(1);
    SetNotationCodePage(CP_BIG5);
    const std::vector<MoveCode> moves = SomeGame(35);
    const std::string text = "[Fen \"" + kStart + "\"]\n[Red \"许银川\"]\n\n" + ChineseMoveText(moves, 0) + " 1-0";
    Start();
    for (const bool bytes : {false, true}) {
        SCOPED_TRACE(bytes ? "bytes" : "text");
        m_frame->SetPosition(StartFen);
        if (bytes) PutBytes(text);
        else Put(QString::fromStdString(text));
        ASSERT_TRUE(PasteEnabled());
        ASSERT_TRUE(m_frame->OnCommand(ID_EDIT_PASTE));
        ASSERT_EQ(m_frame->m_game.moveCount, 35);
        for (int i = 0; i < 35; ++i) EXPECT_EQ(m_frame->m_recordModel.Row(i).move, moves[static_cast<std::size_t>(i)]);
    }
}

TEST_F(ClipboardTest, CopyFenTakesTheBoardAndCopyMovesTheWholeLine)
{
    Start();
    Play({"h2e2", "h9g7", "h0g2"});
    m_frame->StepBack(2);
    ASSERT_EQ(m_frame->m_game.moveCount, 1);
    ASSERT_TRUE(m_frame->OnCommand(ID_EDIT_COPY));
    EXPECT_EQ(Clip().toStdString(), "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C2C4/9/RNBAKABNR b");
    ASSERT_TRUE(m_frame->OnCommand(ID_COPY_MOVES));
    EXPECT_EQ(Clip().toStdString(), "fen " + kStart + " - - 0 2 moves h2e2 h9g7 h0g2");
}

TEST_F(ClipboardTest, TheClipboardCarriesBig5TextAsUtf8WhenTheTablesAreBig5)
{
    SelectNotationTables(1);
    Start();
    Play({"h2e2", "h9g7"});
    ASSERT_TRUE(m_frame->OnCommand(ID_COPY_GAME));
    EXPECT_TRUE(Clip().contains(QStringLiteral(" 馬８進７ {")));
    EXPECT_TRUE(Clip().contains(QStringLiteral("[RedTitle \"紅方\"]")));
    m_frame->SetPosition(StartFen);
    ASSERT_TRUE(m_frame->OnCommand(ID_EDIT_PASTE));
    EXPECT_EQ(m_frame->m_game.moveCount, 2);
}

// Text that is not UTF-8 is the program's own 8-bit text, GBK or Big5 as the
// tables are chosen; UTF-8 text is converted to it as before. A game of 8
// plies on the board gives way to the pasted one with its moves.
TEST_F(ClipboardTest, BytesThatAreNotUtf8ArePastedAsTheProgramsOwnText)
{
    const QString game = QStringLiteral("[Fen \"%1\"]\r\n[Result \"1-0\"]\r\n\r\n1. 炮二平五 {12\t8\t1.5\tb9c7\t-40}\r\n"
                                        " %2 {-3\t9\t0.25\t \t?\t?}\r\n2. 兵七进一\r\n1-0")
                             .arg(QString::fromLatin1(StartFen));
    const QString gbkGame = game.arg(QStringLiteral("马８进７")), big5Game = QString(game).replace(QStringLiteral("进"), QStringLiteral("進")).arg(QStringLiteral("馬８進７"));
    struct Case {
        const char* name;
        int tables;  // 1: Big5
        std::string bytes;
    } cases[] = {
        {"GBK", 0, ToCodePage(gbkGame, CP_GBK)},
        {"Big5", 1, ToCodePage(big5Game, CP_BIG5)},
        {"UTF-8", 0, gbkGame.toStdString()},
        {"UTF-8 with Big5 tables", 1, big5Game.toStdString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectNotationTables(c.tables);
        Start();
        Play({"h2e2", "h9g7", "h0g2", "i9h9", "i0h0", "b9c7", "b0c2", "c6c5"});
        PutBytes(c.bytes);
        EXPECT_TRUE(PasteEnabled());
        ASSERT_TRUE(m_frame->OnCommand(ID_EDIT_PASTE));
        EXPECT_EQ(m_frame->m_game.moveCount, 3);
        EXPECT_EQ(Column(2), (std::vector<std::string>{"12", "-3", ""}));
        EXPECT_EQ(QString::fromStdString(m_frame->m_recordModel.Text(1, 1)),
                  c.tables ? QStringLiteral("馬８進７") : QStringLiteral("马８进７"));
        Stop();
    }
    // The bytes read, cut at a zero byte as 8-bit text ends there.
    const std::string gbk = ToCodePage(QStringLiteral("炮二平五"), CP_GBK);
    PutBytes(gbk + std::string(1, '\0') + "x");
    EXPECT_EQ(GetClipboardBytes(CP_GBK), gbk);
    EXPECT_EQ(GetClipboardBytes(CP_GBK, gbk.size() - 1), "") << "longer than the bound";
    PutBytes("\xE7\x82\xAE");  // 炮 in UTF-8
    EXPECT_EQ(GetClipboardBytes(CP_GBK), ToCodePage(QStringLiteral("炮"), CP_GBK));
}

// GBK and Big5 game text that another program offers as UTF-8, as plain
// text or as Latin-1 is read by its bytes, as a game file is, in either
// interface.
TEST_F(ClipboardTest, GbkAndBig5GamesPasteWhateverTheOtherProgramCalledTheirBytes)
{
    const QString game = QStringLiteral("[Fen \"%1\"]\r\n[Red \"%2\"]\r\n\r\n1. 炮二平五 %3\r\n2. 兵七进一\r\n1-0")
                             .arg(QString::fromLatin1(StartFen), QStringLiteral("许银川"));
    const std::string gbk = ToCodePage(game.arg(QStringLiteral("马８进７")), CP_GBK);
    const std::string big5 = ToCodePage(QString(game).replace(QStringLiteral("许银川"), QStringLiteral("許銀川"))
                                            .replace(QStringLiteral("进"), QStringLiteral("進"))
                                            .arg(QStringLiteral("馬８進７")),
                                        CP_BIG5);
    // The same bytes offered as Latin-1 (X11's STRING) reach the program as
    // Latin-1 characters.
    auto latin1 = [](const std::string& bytes) { return QString::fromLatin1(QByteArray::fromStdString(bytes)).toStdString(); };
    const std::string gbkLatin1 = latin1(gbk), big5Latin1 = latin1(big5);
    struct Case {
        const char* name;
        int tables;  // 1: Big5
        const std::string& bytes;
        const char* format;
    } cases[] = {
        {"GBK as text", 0, gbk, "text/plain"},
        {"GBK as UTF-8", 0, gbk, "text/plain;charset=utf-8"},
        {"Big5 as text", 1, big5, "text/plain"},
        {"Big5 as UTF-8", 1, big5, "text/plain;charset=utf-8"},
        {"GBK as UTF-8 in the Traditional interface", 1, gbk, "text/plain;charset=utf-8"},
        {"Big5 as UTF-8 in the Simplified interface", 0, big5, "text/plain;charset=utf-8"},
        {"GBK as Latin-1", 0, gbkLatin1, "text/plain"},
        {"Big5 as Latin-1", 1, big5Latin1, "text/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectNotationTables(c.tables);
        Start();
        Play({"h2e2", "h9g7", "h0g2", "i9h9"});
        PutBytes(c.bytes, c.format);
        EXPECT_TRUE(PasteEnabled());
        BoxAnswerer boxes;
        ASSERT_TRUE(m_frame->OnCommand(ID_EDIT_PASTE));
        EXPECT_TRUE(boxes.boxes.empty());
        ASSERT_EQ(m_frame->m_game.moveCount, 3);
        EXPECT_EQ(m_frame->m_recordModel.Row(1).move, M("h9g7"));
        EXPECT_EQ(m_frame->m_recordModel.Row(2).move, M("c3c4"));
        Stop();
    }
}

// Game text whose moves cannot be read (bytes of no code page the program
// reads, or characters lost before they reached the clipboard) is said to
// be unreadable, as a game file is, and the game on the board stays.
TEST_F(ClipboardTest, AGameThatReadsAsNothingIsSaidToBeUnreadableAndReplacesNothing)
{
    const std::string tag = "[Fen \"" + kStart + "\"]\r\n\r\n1. ";
    // What a program that read GBK as UTF-8 offers: each character lost.
    const std::string lost = QString(8, QChar::ReplacementCharacter).toStdString();
    struct Case {
        const char* name;
        std::string bytes;
        const char* format;
    } cases[] = {
        {"characters lost, as UTF-8", tag + lost, "text/plain;charset=utf-8"},
        {"characters lost, as text", tag + lost + " 1-0", "text/plain"},
        {"bytes of no code page", tag + "\xFF\xFE\xFF\xFE\x80\x80", "text/plain;charset=utf-8"},
    };
    Start();
    Play({"h2e2", "h9g7"});
    ASSERT_TRUE(m_frame->SaveLastGame());
    const std::string last = LastGame();
    const std::size_t logs = LogFiles().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutBytes(c.bytes, c.format);
        EXPECT_TRUE(PasteEnabled()) << "a game, though it does not read";
        BoxAnswerer boxes;
        m_frame->OnCommand(ID_EDIT_PASTE);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.boxes[0].text, ResString(IDS_PGN_PARSE_ERROR));
        EXPECT_EQ(m_frame->m_game.moveCount, 2);
        EXPECT_EQ(LastGame(), last);
        EXPECT_EQ(LogFiles().size(), logs);
    }
}

} // namespace
