// The real program on the X display, used as a user would: start
// build/bin/kovelmora (a copy in a scratch program folder, so the test's
// settings and last game stay out of build/bin), find the board on the
// screen, click a red cannon and its destination with xdotool, and see the
// move on the board. Leaves program_size<n>_bg<m>.png and
// program_after_move.png in the test folder.
#include "board_geometry.h"
#include "peer_client.h"
#include "test_guards.h"

#include "xtest_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <optional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using xtest::Click;
using xtest::Pump;
using xtest::ProgramOnScreen;
using xtest::Screen;
using xtest::Sq;
using xtest::Xdo;

// Squares whose last-move brackets show on the size-1 board at `at`.
std::vector<int> MarkedSquares(const QImage& img, const QPoint& at, bool flipped)
{
    std::vector<int> squares;
    for (int rank = 3; rank <= 12; ++rank)
        for (int file = 3; file <= 11; ++file) {
            const int sq = rank << 4 | file;
            const BoardRect m = MarkBox({56, 40, 38}, sq, flipped);
            if ((img.pixel(at.x() + m.left + 2, at.y() + m.top) & 0xFFFFFF) == 0x0000FFu &&
                (img.pixel(at.x() + m.right - 2, at.y() + m.bottom) & 0xFFFFFF) == 0x0000FFu)
                squares.push_back(sq);
        }
    return squares;
}

TEST_F(ProgramOnScreen, ThreeSizesAndFourBackgrounds)
{
    // Four starts cover the three skins and the four background tiles.
    const std::pair<int, int> runs[] = {{0, 0}, {1, 1}, {2, 2}, {0, 3}};
    for (auto [size, bk] : runs) {
        WriteSettings(size, bk);
        const auto at = Start(size);
        ASSERT_TRUE(at.has_value()) << "board of size " << size << " not found on the screen";
        shot.save(QStringLiteral(KOV_TEST_DIR "/program_size%1_bg%2.png").arg(size).arg(bk + 1));
        Stop();
    }
}

TEST_F(ProgramOnScreen, UserPlaysCannonMoveWithTheMouse)
{
    WriteSettings(1, 0);
    const auto at = Start(1);
    ASSERT_TRUE(at.has_value()) << "board not found on the screen";
    ASSERT_TRUE(Click(Centre(*at, 1, "h2")));
    // The selection brackets appear around h2.
    const BoardRect sel = Mark(1, "h2");
    auto markedAt = [&](const QImage& img, const BoardRect& m) {
        return (img.pixel(at->x() + m.left + 2, at->y() + m.top) & 0xFFFFFF) == 0x0000FFu;
    };
    // Takes screen shots until the box is marked (kPatienceMs at most).
    auto waitMarked = [&](const BoardRect& m) {
        QElapsedTimer t;
        t.start();
        do {
            Pump(100);
            shot = Screen();
        } while (!markedAt(shot, m) && t.elapsed() < xtest::kPatienceMs);
        return markedAt(shot, m);
    };
    EXPECT_TRUE(waitMarked(sel)) << "no selection after clicking the cannon";

    ASSERT_TRUE(Click(Centre(*at, 1, "e2")));
    const BoardRect dst = Mark(1, "e2");
    const bool moved = waitMarked(dst);
    shot.save(QStringLiteral(KOV_TEST_DIR "/program_after_move.png"));
    EXPECT_TRUE(moved) << "the move was not marked";
    EXPECT_TRUE(markedAt(shot, sel)) << "the source square was not marked";
    // The cannon left h2 (bare board there) and stands on e2.
    const QPoint h2 = Centre(*at, 1, "h2"), e2 = Centre(*at, 1, "e2");
    EXPECT_EQ(shot.pixel(h2) & 0xFFFFFF, board.pixel(h2 - *at) & 0xFFFFFF);
    EXPECT_NE(shot.pixel(e2) & 0xFFFFFF, board.pixel(e2 - *at) & 0xFFFFFF);

    // F2 turns the board round: the marked e2 shows where black's e7 was.
    Xdo({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("KovelmoraMainWndClass"),
         QStringLiteral("windowfocus"), QStringLiteral("--sync")});
    ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("F2")}));
    const BoardSkinRow& s = BoardSkin(1);
    const BoardRect flippedE2 = MarkBox({s.origin, s.cell, s.cell - 2}, Sq("e2"), true);
    const bool flipped = waitMarked(flippedE2);
    shot.save(QStringLiteral(KOV_TEST_DIR "/program_flipped.png"));
    EXPECT_TRUE(flipped) << "F2 did not flip the board";
    EXPECT_FALSE(markedAt(shot, dst));
}

// With the game controller: the computer takes black through the board menu,
// the user plays a cannon move, and the bundled engine answers on the board.
TEST_F(ProgramOnScreen, ComputerBlackAnswersTheUsersMove)
{
    WriteSettings(1, 0);
    const auto at = Start(1);
    ASSERT_TRUE(at.has_value()) << "board not found on the screen";
    // Right click on the board: menu 133; its "電腦黑方(&B)" / "Computer Plays &Black" by its mnemonic,
    // once the menu is up; the board clicked once it is gone.
    const std::set<QString> windows = xtest::WindowsOf(proc.processId());
    ASSERT_TRUE(Click(Centre(*at, 1, "e4"), 3));
    const QString menu = xtest::WaitForNewWindow(proc.processId(), windows);
    ASSERT_FALSE(menu.isEmpty()) << "no board menu";
    ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("b")}));
    ASSERT_TRUE(xtest::WaitWindowGone(proc.processId(), menu)) << "the board menu stayed";
    // The cannon picked up (h2 marked) before it is put down.
    const QImage unpicked = xtest::SettledScreen();
    ASSERT_TRUE(Click(Centre(*at, 1, "h2")));
    const BoardRect h2 = Mark(1, "h2");
    const QRect h2Mark = QRect(QPoint(h2.left, h2.top), QPoint(h2.right, h2.bottom)).translated(*at);
    xtest::ScreenChangedIn(unpicked, h2Mark);
    ASSERT_TRUE(Click(Centre(*at, 1, "e2")));
    // Squares whose mark brackets show: first the user's move, then the engine's.
    auto marked = [&](const QImage& img) { return MarkedSquares(img, *at, false); };
    QElapsedTimer t;
    t.start();
    std::vector<int> squares;
    do {
        Pump(200);
        shot = Screen();
        squares = marked(shot);
    } while (!(squares.size() == 2 && squares[0] != Sq("e2") && squares[1] != Sq("e2") && squares[0] != Sq("h2") &&
               squares[1] != Sq("h2")) &&
             t.elapsed() < xtest::kPatienceMs);
    shot.save(QStringLiteral(KOV_TEST_DIR "/program_engine_answer.png"));
    ASSERT_EQ(squares.size(), 2u) << "no answer marked on the board";
    for (int sq : squares) EXPECT_TRUE(sq != Sq("h2") && sq != Sq("e2")) << "no answer marked on the board";
    // The answer is black's: one of its squares lies in black's half (ranks 5..9).
    EXPECT_TRUE((squares[0] >> 4) >= 8 || (squares[1] >> 4) >= 8);
    // The user's cannon still stands on e2.
    const QPoint e2 = Centre(*at, 1, "e2");
    EXPECT_NE(shot.pixel(e2) & 0xFFFFFF, board.pixel(e2 - *at) & 0xFFFFFF);
}

// A peer program drives the real program over its socket: the computer
// plays red for it, sends its search lines and its move (the move marked on
// the board), answers the peer's reply, and the "b" form turns the board.
TEST_F(ProgramOnScreen, PeerProgramSetsAPositionAndPlaysThroughTheSocket)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_EQ(chmod(runtime.path().toLocal8Bit().constData(), 0700), 0);
    const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toStdString());
    WriteSettings(1, 0);
    const auto at = Start(1);
    ASSERT_TRUE(at.has_value()) << "board not found on the screen";
    const std::string path = runtime.filePath(QStringLiteral("KovelmoraMainWndClass")).toStdString();
    const int fd = PeerConnect(path);
    ASSERT_GE(fd, 0) << "no peer socket at " << path;
    const struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    auto send = [&](const std::string& text) { return PeerSendPacket(fd, text + std::string(1, '\0')); };
    // Packets until a move arrives (the window runs in its own process).
    auto untilMove = [&](std::vector<std::string>& lines) {
        std::string p;
        while (PeerReceivePacket(fd, p, 20000)) {
            if (p.rfind("< MOVE ", 0) == 0) return p;
            lines.push_back(p);
        }
        return std::string();
    };

    ASSERT_TRUE(send("< FEN rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w w >"));
    std::vector<std::string> lines;
    const std::string move = untilMove(lines);
    ASSERT_FALSE(move.empty()) << "no move from the computer";
    ASSERT_EQ(move.size(), 16u) << move;  // "< MOVE X abcd >" and its zero
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(move[7]))) << "red's piece letter: " << move;
    ASSERT_FALSE(lines.empty()) << "no search line before the move";
    for (const std::string& l : lines) {
        EXPECT_EQ(l[2], '.') << l;
        EXPECT_NE(l.find("] {"), std::string::npos) << l;
        EXPECT_NE(l.find(" NPS:"), std::string::npos) << l;
    }
    const int src = Sq(move.substr(9, 2).c_str()), dst = Sq(move.substr(11, 2).c_str());
    QElapsedTimer t;
    t.start();
    std::vector<int> squares;
    do {
        Pump(200);
        shot = Screen();
        squares = MarkedSquares(shot, *at, false);
    } while (squares.size() != 2 && t.elapsed() < xtest::kPatienceMs);
    shot.save(QStringLiteral(KOV_TEST_DIR "/program_peer_red.png"));
    std::sort(squares.begin(), squares.end());
    EXPECT_EQ(squares, (std::vector<int>{std::min(src, dst), std::max(src, dst)})) << "the marked move is not " << move;

    // A legal black reply from the peer is played and answered.
    ASSERT_TRUE(send("< MOVE n h9g7 >"));
    lines.clear();
    const std::string answer = untilMove(lines);
    EXPECT_FALSE(answer.empty()) << "no answer to the peer's move";

    // The "b" form: the computer takes black and the board turns.
    ASSERT_TRUE(send("< FEN rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w b >"));
    ASSERT_TRUE(send("< MOVE C h2e2 >"));
    lines.clear();
    const std::string blackMove = untilMove(lines);
    ASSERT_FALSE(blackMove.empty());
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(blackMove[7]))) << blackMove;
    t.restart();
    do {
        Pump(200);
        shot = Screen();
        squares = MarkedSquares(shot, *at, true);
    } while (squares.size() != 2 && t.elapsed() < xtest::kPatienceMs);
    shot.save(QStringLiteral(KOV_TEST_DIR "/program_peer_black.png"));
    std::sort(squares.begin(), squares.end());
    const int bsrc = Sq(blackMove.substr(9, 2).c_str()), bdst = Sq(blackMove.substr(11, 2).c_str());
    EXPECT_EQ(squares, (std::vector<int>{std::min(bsrc, bdst), std::max(bsrc, bdst)})) << "turned board: " << blackMove;
    Stop();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "the socket stays after the program ended";
}

} // namespace
