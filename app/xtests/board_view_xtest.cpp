// The board view in a real window on the X display: a user clicks a red
// cannon and its destination with xdotool, and the window shows the move.
// Leaves board_view_<size>_bg<n>.png for the three sizes and four
// backgrounds, and board_view_click.png, in the test folder.
#include "board_view.h"
#include "movegen.h"

#include "xtest_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

namespace {

using xtest::Pump;
using xtest::XApp;

int Sq(const char* iccs) { return (iccs[1] - '0' + 3) << 4 | (iccs[0] - 'a' + 3); }

// Legal moves of the game as the tree; a user move is played, marked and
// clears the selection, as the game controller does.
struct GameHost : IBoardViewHost {
    CBoardState* game = nullptr;
    CBoardView* view = nullptr;
    std::vector<MoveCode> tree, played;
    void Refresh()
    {
        CMoveList list;
        GenerateLegalMoves(list, *game);
        tree.assign(list.moves, list.moves + list.count);
    }
    int TreeMoveCount() const override { return static_cast<int>(tree.size()); }
    MoveCode TreeMoveAt(int i) const override { return tree[i]; }
    void SelectTreeItem(int) override {}
    void SendTreeBookAdd() override {}
    void OnUserMove(MoveCode m) override
    {
        played.push_back(m);
        BoardMakeMove(*game, m);
        view->m_selectedSquare = 0;
        view->m_lastMoveMark = m;
        Refresh();
        view->RedrawBoard();
    }
    void TrackBoardMenu(const QPoint&) override {}
};

QImage Shot(QWidget& w)
{
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The window's picture once ready(shot) holds, or the last one when it
// never does (the first paints of a freshly started program can take a while).
template <class Ready>
QImage ShotWhen(QWidget& w, Ready ready)
{
    QElapsedTimer t;
    t.start();
    QImage shot;
    do {
        Pump(50);
        shot = Shot(w);
    } while (!ready(shot) && t.elapsed() < xtest::kPatienceMs);
    return shot;
}

template <class Done>
bool WaitFor(Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < xtest::kPatienceMs) Pump(20);
    return done();
}

bool XdoClick(const QPoint& global)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                              QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

class BoardViewOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        XApp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        SetBoardImageFolder(QStringLiteral(KOV_BIN_DIR "/"));
        CAutoClock::SetDigitBitmapPath(QStringLiteral(KOV_BIN_DIR "/res/153.png"));
        ASSERT_TRUE(BoardFromFen(game, StartFen));
        view = std::make_unique<CBoardView>(nullptr, &host);
        host.game = &game;
        host.view = view.get();
        host.Refresh();
        view->setWindowTitle(QStringLiteral("Board"));
        view->SetBoardPosition(&game);
        view->SetBoardPieceSize(0);
        view->m_redClock->SetRemainingTime(15 * 60000);
        view->m_blackClock->SetRemainingTime(15 * 60000);
        view->m_redClock->RepaintClock();
        view->m_blackClock->RepaintClock();
        view->move(0, 0);
        view->resize(view->sizeHint() + QSize(60, 30));
        view->show();
        QElapsedTimer wait;
        wait.start();
        while (!(view->windowHandle() && view->windowHandle()->isExposed()) && wait.elapsed() < xtest::kPatienceMs) Pump(20);
        ASSERT_TRUE(view->windowHandle()->isExposed());
        view->raise();
        // Wait until the board is on the screen.
        ASSERT_TRUE(BoardShown(ShotWhen(*view, [&](const QImage& shot) { return BoardShown(shot); })))
            << "the board never showed on the display";
    }
    bool BoardShown(const QImage& shot) const
    {
        return shot.width() > 3 && shot.height() > 30 &&
               (shot.pixel(3, 30) & 0xFFFFFF) == (view->m_boardImage.pixel(3, 30) & 0xFFFFFF);
    }
    QPoint Centre(const char* iccs) const
    {
        const BoardRect b = PieceBox(view->Geometry(), Sq(iccs), view->m_flipped);
        return {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    }

    CBoardState game;
    GameHost host;
    std::unique_ptr<CBoardView> view;
};

TEST_F(BoardViewOnScreen, UserClicksCannonAndDestination)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool missing";
    ASSERT_TRUE(XdoClick(view->mapToGlobal(Centre("h2"))));
    EXPECT_TRUE(WaitFor([&] { return view->m_selectedSquare == Sq("h2"); }));
    // The brackets of the selection are on the screen.
    const BoardRect sel = MarkBox(view->Geometry(), Sq("h2"), false);
    auto marked = [&](const QImage& img, const BoardRect& m) { return (img.pixel(m.left + 2, m.top) & 0xFFFFFF) == 0x0000FFu; };
    QImage shot = ShotWhen(*view, [&](const QImage& img) { return marked(img, sel); });
    EXPECT_EQ(shot.pixel(sel.left + 2, sel.top) & 0xFFFFFF, 0x0000FFu);

    ASSERT_TRUE(XdoClick(view->mapToGlobal(Centre("e2"))));
    EXPECT_TRUE(WaitFor([&] { return !host.played.empty(); }));
    ASSERT_EQ(host.played.size(), 1u);
    EXPECT_EQ(host.played[0], IccsToMove("h2e2"));
    EXPECT_EQ(game.side, 1);
    const BoardRect dst = MarkBox(view->Geometry(), Sq("e2"), false);
    shot = ShotWhen(*view, [&](const QImage& img) { return marked(img, dst); });
    shot.save(QStringLiteral(KOV_TEST_DIR "/board_view_click.png"));
    // Both squares of the move are marked; the cannon stands on e2, h2 is bare board.
    for (const char* s : {"h2", "e2"}) {
        const BoardRect m = MarkBox(view->Geometry(), Sq(s), false);
        EXPECT_EQ(shot.pixel(m.left + 2, m.top) & 0xFFFFFF, 0x0000FFu) << s;
    }
    const QPoint h2 = Centre("h2");
    EXPECT_EQ(shot.pixel(h2) & 0xFFFFFF, view->m_boardImage.pixel(h2) & 0xFFFFFF);
    EXPECT_NE(shot.pixel(Centre("e2")) & 0xFFFFFF, view->m_boardImage.pixel(Centre("e2")) & 0xFFFFFF);
}

TEST_F(BoardViewOnScreen, ThreeSizesFourBackgrounds)
{
    for (int size = 0; size < 3; ++size) {
        view->SetBoardPieceSize(size);
        view->resize(view->sizeHint() + QSize(60, 30));
        for (int bg = 0; bg < 4; ++bg) {
            view->SetBoardBackground(bg);
            // Right of the board the tile shows, repeated from the view's origin.
            const QImage& tile = view->m_backgroundImage;
            const int x = view->m_boardWidth + 30, y = 7;
            const QImage shot = ShotWhen(*view, [&](const QImage& img) {
                return img.width() > x && BoardShown(img) &&
                       (img.pixel(x, y) & 0xFFFFFF) == (tile.pixel(x % tile.width(), y % tile.height()) & 0xFFFFFF);
            });
            ASSERT_GE(shot.width(), view->m_boardWidth + 60);
            shot.save(QStringLiteral(KOV_TEST_DIR "/board_view_%1_bg%2.png").arg(size).arg(bg + 1));
            EXPECT_EQ(shot.pixel(x, y) & 0xFFFFFF, tile.pixel(x % tile.width(), y % tile.height()) & 0xFFFFFF)
                << size << " bg" << bg + 1;
            // The board itself at its corner.
            EXPECT_EQ(shot.pixel(3, 30) & 0xFFFFFF, view->m_boardImage.pixel(3, 30) & 0xFFFFFF);
            // The clocks sit under the board.
            EXPECT_EQ(view->m_redClock->geometry().top(), view->m_boardHeight + 10);
        }
    }
}

} // namespace
