// The board view inside the real main window (offscreen): created as the
// central view, settings applied at start-up, the flip, piece-size and
// background commands with their check marks, and clicks reaching the game.
#include "app_test_support.h"
#include "board_frame.h"
#include "board_view.h"
#include "kovelmora_app.h"
#include "main_frame.h"
#include "profile.h"
#include "program_folder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using apptest::Sq;

// Each test builds the whole application on a temporary program folder of its own and drives the
// frame, its board view and its game through the calls that menus and mouse would make. Start has
// to come after SetUp, because it writes the settings into the folder SetUp made; TearDown takes
// apart whatever the test left standing.
class BoardInFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::TestApp();
        ASSERT_TRUE(dir.isValid());
        // A program folder with the images only (no engine: it is not needed here).
        for (const char* sub : {"png", "res"})
            QFile::link(QStringLiteral(KOV_BIN_DIR "/") + QLatin1String(sub), dir.filePath(QLatin1String(sub)));
        SetProgramFolder(dir.path().toStdString());
        SetBoardImageFolder(QString());
        CKovelmoraApp::SetQuiet(true);
    }
    void TearDown() override
    {
        // The pointer is empty when a test never reached Start or has already shut the application
        // down itself, as the last test does. GoogleTest runs TearDown even after a failed ASSERT
        // in SetUp.
        if (app) {
            // ExitInstance runs while the main window still exists; the frame is closed and
            // deleted next, and the application object goes last.
            app->ExitInstance();
            if (CMainFrame* frame = app->MainWnd()) {
                frame->close(); // as the user closes it: panes hidden while the frame still stands
                delete frame;
            }
            app.reset();
        }
        SetProgramFolder("");
    }
    // Writes the given text as the settings file and starts the application on it. The checks here
    // are EXPECT because ASSERT only compiles in functions returning void, so each test asserts
    // the returned frame before using it.
    CMainFrame* Start(const char* ini)
    {
        QFile f(dir.filePath(QStringLiteral("Velmora.ini")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
        // Closing flushes the buffered text to disk, which has to happen before InitInstance looks
        // for the stored settings.
        f.close();
        app = std::make_unique<CKovelmoraApp>();
        EXPECT_TRUE(app->InitInstance());
        return app->MainWnd();
    }

    // Declared before the application so that it is destroyed after it: the folder is removed only
    // once nothing runs on it any more.
    QTemporaryDir dir;
    std::unique_ptr<CKovelmoraApp> app;
};

TEST_F(BoardInFrame, StartUpAppliesTheStoredSettings)
{
    CMainFrame* frame = Start("[SETTINGS]\nPieceSize=1\nBkIndex=2\nShowMoveMark=0\nReloadLastGame=0\n");
    ASSERT_TRUE(frame);
    CBoardView* view = frame->m_pBoardView;
    ASSERT_TRUE(view);
    EXPECT_EQ(frame->centralWidget(), view);
    // Size 1 is the medium row of the skin table: cell 40, arrow width 6.
    EXPECT_EQ(view->m_cell, 40);
    EXPECT_EQ(view->m_arrowWidth, 6);
    EXPECT_FALSE(view->m_backgroundImage.isNull());
    EXPECT_FALSE(view->m_showArrows);
    // The view points at the frame's own game and holds no copy, so a move made on either is seen
    // by both.
    EXPECT_EQ(view->m_pBoard, &frame->m_game);
    // The command number is a base plus the stored index: size 1 checks 34010 + 1, background 2
    // checks 34020 + 2.
    EXPECT_TRUE(frame->QueryCommandUI(34011).check);
    EXPECT_FALSE(frame->QueryCommandUI(34010).check);
    EXPECT_TRUE(frame->QueryCommandUI(34022).check);
}

TEST_F(BoardInFrame, HandEditedSettingsOutOfRangeStartSmallOnTheFirstBackground)
{
    CMainFrame* frame = Start("[SETTINGS]\nPieceSize=7\nBkIndex=9\nReloadLastGame=0\n");
    ASSERT_TRUE(frame && frame->m_pBoardView);
    EXPECT_EQ(frame->m_pBoardView->m_cell, 26);
    EXPECT_FALSE(frame->m_pBoardView->m_backgroundImage.isNull());
    EXPECT_TRUE(frame->m_pBoardView->m_showArrows);
    // The corrected size is written back, not just used. The default of -1 could not be mistaken
    // for a stored 0.
    EXPECT_EQ(GetProfileInt("SETTINGS", "PieceSize", -1), 0);
}

TEST_F(BoardInFrame, CommandsFlipResizeAndChangeTheBackground)
{
    CMainFrame* frame = Start("[SETTINGS]\nReloadLastGame=0\n");
    ASSERT_TRUE(frame && frame->m_pBoardView);
    CBoardView* view = frame->m_pBoardView;
    EXPECT_TRUE(frame->OnCommand(32788));
    EXPECT_TRUE(view->m_flipped);
    // 34012 is size 2, the large skin with cell 54. The command changes the view, the stored
    // setting and the check mark together.
    EXPECT_TRUE(frame->OnCommand(34012));
    EXPECT_EQ(view->m_cell, 54);
    EXPECT_EQ(GetProfileInt("SETTINGS", "PieceSize", -1), 2);
    EXPECT_TRUE(frame->QueryCommandUI(34012).check);
    EXPECT_TRUE(frame->OnCommand(34023));
    EXPECT_EQ(GetProfileInt("SETTINGS", "BkIndex", -1), 3);
    EXPECT_TRUE(frame->QueryCommandUI(34023).check);
    EXPECT_FALSE(frame->QueryCommandUI(34020).check);
}

TEST_F(BoardInFrame, ClicksPlayOnTheFramesGame)
{
    CMainFrame* frame = Start("[SETTINGS]\nReloadLastGame=0\n");
    ASSERT_TRUE(frame && frame->m_pBoardView);
    CBoardView* view = frame->m_pBoardView;
    auto centre = [&](const char* s) { return apptest::SquareCentre(*view, s); };
    // Two clicks play the move on the frame's game (through the game
    // controller when the program has one) and mark it.
    view->OnLButtonDown(centre("h2"), false);
    EXPECT_EQ(view->m_selectedSquare, Sq("h2"));
    view->OnLButtonDown(centre("e2"), false);
    // Side 0 is red and 1 is black, so the turn has passed; the source square now holds 0, which
    // is empty.
    EXPECT_EQ(frame->m_game.side, 1);
    EXPECT_EQ(frame->m_game.squares[Sq("h2")], 0);
    EXPECT_EQ(view->m_lastMoveMark, IccsToMove("h2e2"));
    EXPECT_EQ(view->m_selectedSquare, 0);
    // Black's reply the same way.
    view->OnLButtonDown(centre("h7"), false);
    view->OnLButtonDown(centre("e7"), false);
    EXPECT_EQ(frame->m_game.side, 0);
    EXPECT_EQ(view->m_lastMoveMark, IccsToMove("h7e7"));
}

TEST_F(BoardInFrame, PluggedUserMoveSinkTakesTheClicks)
{
    CMainFrame* frame = Start("[SETTINGS]\nReloadLastGame=0\n");
    ASSERT_TRUE(frame && frame->m_pBoardView);
    CBoardView* view = frame->m_pBoardView;
    auto centre = [&](const char* s) { return apptest::SquareCentre(*view, s); };
    std::vector<MoveCode> played;
    // BoardPlugs hands out shared state, so the real handler is kept and put back. The replacement
    // refers to a local vector and must not stay plugged in after the test; it is removed before
    // the first ASSERT that could return early.
    const auto controller = BoardPlugs().userMove;
    BoardPlugs().userMove = [&](MoveCode m) { played.push_back(m); };
    view->OnLButtonDown(centre("b2"), false);
    view->OnLButtonDown(centre("e2"), false);
    BoardPlugs().userMove = controller;
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], IccsToMove("b2e2"));
    EXPECT_EQ(frame->m_game.side, 0) << "the sink plays it, not the view";
}

TEST_F(BoardInFrame, BoardMenuRunsTheChosenCommandOnce)
{
    CMainFrame* frame = Start("[SETTINGS]\nReloadLastGame=0\n");
    ASSERT_TRUE(frame && frame->m_pBoardView);
    CBoardView* view = frame->m_pBoardView;
    // When the menu is up: choose "flip the board" with the keyboard.
    std::vector<int> ids;
    // Both timers are set before the right click, since opening the menu can hold that call until
    // the menu closes; they then fire from the menu's own event loop.
    QTimer::singleShot(100, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) {
            // An action without data also reads as 0, which is how the submenu entry shows up in
            // the list.
            ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
            if (a->data().toInt() == 32788) menu->setActiveAction(a);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    // Closes a popup that is still open after three seconds, so a failed choice ends in a failed
    // check and not in a hang. It captures nothing because it can still fire after this test has
    // returned.
    QTimer::singleShot(3000, [] {
        if (QWidget* w = QApplication::activePopupWidget()) w->close();
    });
    view->OnRButtonDown(QPoint(100, 100), view->mapToGlobal(QPoint(100, 100)));
    // The chosen command arrives as a posted event, so the queue is run before the flip is
    // checked.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::vector<int> expect;
    for (const BoardMenuItem& it : BoardMenuItems()) expect.push_back(it.id);
    expect.insert(expect.end(), {0, 0});  // a separator, then the submenu of the results
    EXPECT_EQ(ids, expect);
    // Posted to the frame and run there once: flipped, not flipped twice.
    EXPECT_TRUE(view->m_flipped);
}

TEST_F(BoardInFrame, NoPlugOutlivesTheWindow)
{
    CMainFrame* frame = Start("[SETTINGS]\nReloadLastGame=0\n");
    ASSERT_TRUE(frame);
    // This plug captures the frame pointer, which dangles once the frame is deleted; the shutdown
    // has to empty the plug so that nobody can call it afterwards.
    BoardPlugs().ponderedMove = [frame] { return frame->m_game.moveCount == 0 ? MoveCode(0) : MoveCode(1); };
    app->ExitInstance();
    frame->close();
    delete frame;
    app.reset();
    EXPECT_FALSE(BoardPlugs().ponderedMove);
    EXPECT_FALSE(BoardPlugs().userMove);
}

} // namespace
