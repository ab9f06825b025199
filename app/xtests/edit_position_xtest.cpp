// "編輯局面" in the real program on the X display, driven with xdotool as a
// user would: the Game menu opens the dialog; "清空", pieces taken from the
// palette and off the board and put down with the mouse, "紅先" off, OK; the
// main board then shows the position with black to move and a new engine.
// Also: a red king stays in the hand over rank 7, a sixth pawn is refused,
// OK without a king warns and keeps the dialog, "取消" changes nothing.
// Leaves edit_position_*.png in the test folder.
#include "edit_board_rules.h"

#include "xtest_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>

#include <functional>
#include <optional>
#include <set>

namespace {

using namespace xtest;

const QString kDialogTitle = QStringLiteral("編輯棋盤");
const QString kWarningTitle = QStringLiteral("提示");

QString Bin(const char* file) { return QStringLiteral(KOV_BIN_DIR "/") + QString::fromLatin1(file); }

QRgb Opaque(QRgb p) { return p | 0xFF000000u; }

class EditPositionOnScreen : public xtest::ProgramOnScreen {
protected:
    void SetUp() override
    {
        xtest::ProgramOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        small = QImage(Bin("png/small/board.png")).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(small.isNull());
        const BoardSkinRow& s = BoardSkin(0);
        g = {s.origin, s.cell, s.cell - 2};
    }

    // The program in Chinese on the medium board (the dialog's is the small one).
    void StartProgram()
    {
        WriteSettings(1, 0);
        const auto at = Start(1, QStringLiteral("zh_TW.UTF-8"));
        ASSERT_TRUE(at.has_value()) << "board not found on the screen";
        main = *at;
    }

    // Game menu (Alt+G), its fourth item "編輯局面"; waits for the dialog
    // and its board on the screen.
    void OpenDialog()
    {
        const QString frame = XdoOutput({QStringLiteral("search"), QStringLiteral("--class"),
                                         QStringLiteral("KovelmoraMainWndClass")})
                                  .split(QLatin1Char('\n'))
                                  .value(0);
        const std::set<QString> windows = WindowsOf(proc.processId());
        ASSERT_TRUE(Keys(frame, {QStringLiteral("alt+g")}));
        // The item chosen once the menu is up to take the keys.
        ASSERT_FALSE(WaitForNewWindow(proc.processId(), windows).isEmpty()) << "no Game menu";
        ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120"), QStringLiteral("Down"),
                         QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
        ASSERT_TRUE(WaitUntil([&] { return !WindowNamed(kDialogTitle).isEmpty(); })) << "no dialog";
        dialog = WindowNamed(kDialogTitle);
        // The board image fills the dialog's client area from its top-left
        // corner; looked for there only (the main board has the same colours).
        const QRect window = WindowRect(dialog);
        ASSERT_FALSE(window.isEmpty());
        std::optional<QPoint> at;
        ASSERT_TRUE(WaitUntil([&] {
            shot = Screen();
            at = FindBoard(shot.copy(window), small);
            return at.has_value();
        })) << "the dialog's board is not on the screen";
        dlg = window.topLeft() + *at;
        EXPECT_EQ(*at, QPoint(0, 0));
    }

    QPoint Square(const char* iccs) const
    {
        const BoardRect b = PieceBox(g, Sq(iccs), false);
        return dlg + QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    }
    QPoint Palette(char letter) const
    {
        const BoardPoint p = EditPaletteCell(g, small.width(), PieceLetterIndex(letter));
        return dlg + QPoint(p.x + g.cell / 2, p.y + g.cell / 2);
    }
    QPoint MainSquare(const char* iccs) const
    {
        const BoardSkinRow& s = BoardSkin(1);
        const BoardRect b = PieceBox({s.origin, s.cell, s.cell - 2}, Sq(iccs), false);
        return main + QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    }
    // Whether a square of the dialog's board holds a piece (its centre is not
    // the bare board's).
    bool DialogHolds(const QImage& img, const char* iccs) const
    {
        const QPoint p = Square(iccs);
        return Opaque(img.pixel(p)) != Opaque(small.pixel(p - dlg));
    }
    bool MainHolds(const QImage& img, const char* iccs) const
    {
        const QPoint p = MainSquare(iccs);
        return Opaque(img.pixel(p)) != Opaque(board.pixel(p - main));
    }
    // A piece taken from the palette and put down on iccs; returns once the
    // square shows it (placed, or still in the hand at the cursor).
    void Put(char letter, const char* iccs)
    {
        ASSERT_TRUE(Click(Palette(letter)));
        ASSERT_TRUE(Click(Square(iccs)));
        ASSERT_TRUE(WaitUntil([&] { return DialogHolds(Screen(), iccs); }, kPatienceMs)) << letter << " on " << iccs;
    }
    void Save(const char* name) { shot.save(QStringLiteral(KOV_TEST_DIR "/") + QString::fromLatin1(name)); }

    QImage small;
    BoardGeometry g;
    QPoint main, dlg;  // top-left corners of the main board and the dialog's board
    QString dialog;
};

TEST_F(EditPositionOnScreen, TheUserSetsUpAPositionAndANewGameStartsFromIt)
{
    StartProgram();
    const std::set<int> engineBefore = xtest::ChildrenOf(proc.processId());
    ASSERT_FALSE(engineBefore.empty()) << "no engine";

    // "清空" then "取消": the game stays as it was.
    OpenDialog();
    ASSERT_TRUE(Keys(dialog, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}));
    ASSERT_TRUE(WaitUntil([&] {
        shot = Screen();
        return !DialogHolds(shot, "a0");
    })) << "清空 left the rook on a0";
    Save("edit_position_cleared.png");
    ASSERT_TRUE(Keys(dialog, {QStringLiteral("Escape")}));
    ASSERT_TRUE(WaitUntil([&] { return WindowNamed(kDialogTitle).isEmpty(); })) << "取消 did not close the dialog";
    shot = Screen();
    for (const char* sq : {"a0", "e0", "h2", "e9"}) EXPECT_TRUE(MainHolds(shot, sq)) << sq << ": the game changed";

    // Now for real.
    OpenDialog();
    ASSERT_TRUE(Keys(dialog, {QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}));
    ASSERT_TRUE(WaitUntil([&] {
        shot = Screen();
        return !DialogHolds(shot, "a0");
    }));
    // Red's king off e0, held over rank 7: it stays in the hand, drawn at the cursor.
    ASSERT_TRUE(Click(Square("e0")));
    ASSERT_TRUE(Click(Square("e7")));
    const QImage king = QImage(Bin("png/small/RK.PNG")).convertToFormat(QImage::Format_ARGB32);
    const QPoint kingCentre(king.width() / 2, king.height() / 2);
    ASSERT_EQ(qAlpha(king.pixel(kingCentre)), 255);
    EXPECT_TRUE(WaitUntil([&] {
        shot = Screen();
        return Opaque(shot.pixel(Square("e7"))) == Opaque(king.pixel(kingCentre));
    }, kPatienceMs)) << "the held king is not drawn at the cursor over rank 7";
    Save("edit_position_king_in_hand.png");
    EXPECT_FALSE(DialogHolds(shot, "e0"));
    ASSERT_TRUE(Click(Square("e1")));
    ASSERT_TRUE(WaitUntil([&] { return DialogHolds(Screen(), "e1"); }, kPatienceMs)) << "the king was not put on e1";

    // Five red pawns; the sixth stays in the hand; a right click empties it.
    for (const char* sq : {"a3", "c3", "e3", "g3", "i3"}) Put('P', sq);
    Put('P', "e5");
    ASSERT_TRUE(Click(Square("e5"), 3));
    shot = ScreenWhen([&](const QImage& img) { return !DialogHolds(img, "e5"); });
    EXPECT_FALSE(DialogHolds(shot, "e5")) << "a sixth red pawn was placed";
    // Black's rook and cannon.
    Put('r', "a9");
    Put('c', "h7");

    // "紅先" off (back from "清空" to the box), then OK (Enter).
    ASSERT_TRUE(Keys(dialog, {QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
                              QStringLiteral("space")}));
    shot = SettledScreen();
    Save("edit_position_dialog.png");
    for (const char* sq : {"e1", "a3", "c3", "e3", "g3", "i3", "a9", "d9", "h7"}) EXPECT_TRUE(DialogHolds(shot, sq)) << sq;
    ASSERT_TRUE(Keys(dialog, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitUntil([&] { return WindowNamed(kDialogTitle).isEmpty(); })) << "OK did not close the dialog";

    // The main board shows the position, black to move, with a new engine.
    ASSERT_TRUE(WaitUntil([&] {
        shot = Screen();
        return !MainHolds(shot, "e0") && MainHolds(shot, "e1");
    })) << "the board does not show the set-up position";
    // The side lamps: the top ones (black's, the board not turned) are lit.
    const QImage on = QImage(Bin("res/135.png")).convertToFormat(QImage::Format_RGB32);
    const QImage xy = QImage(Bin("png/medium/xy1.png"));
    ASSERT_FALSE(on.isNull());
    const auto lamps = LampPositions(xy.width(), xy.height());
    const QPoint lampCentre(8, 8);
    shot = ScreenWhen([&](const QImage& img) {
        return Opaque(img.pixel(main + QPoint(lamps[0].x, lamps[0].y) + lampCentre)) == Opaque(on.pixel(lampCentre));
    });
    Save("edit_position_result.png");
    for (const char* sq : {"e1", "a3", "c3", "e3", "g3", "i3", "a9", "d9", "h7"}) EXPECT_TRUE(MainHolds(shot, sq)) << sq;
    for (const char* sq : {"e0", "a0", "h2", "e9", "e5", "b9", "e6"}) EXPECT_FALSE(MainHolds(shot, sq)) << sq;
    EXPECT_EQ(Opaque(shot.pixel(main + QPoint(lamps[0].x, lamps[0].y) + lampCentre)), Opaque(on.pixel(lampCentre)))
        << "black's lamp is not lit";
    EXPECT_NE(Opaque(shot.pixel(main + QPoint(lamps[2].x, lamps[2].y) + lampCentre)), Opaque(on.pixel(lampCentre)))
        << "red's lamp is lit";
    EXPECT_TRUE(WaitUntil([&] {
        const std::set<int> now = xtest::ChildrenOf(proc.processId());
        return !now.empty() && now != engineBefore;
    })) << "the engine was not restarted";

    // OK without red's king: a warning, and the dialog stays with its position.
    OpenDialog();
    ASSERT_TRUE(Click(Square("e1"), 3));
    ASSERT_TRUE(WaitUntil([&] { return !DialogHolds(Screen(), "e1"); }, kPatienceMs)) << "the king stayed on e1";
    ASSERT_TRUE(Keys(dialog, {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitUntil([&] { return !WindowNamed(kWarningTitle).isEmpty(); })) << "no warning";
    shot = SettledScreen();
    Save("edit_position_no_king.png");
    EXPECT_FALSE(WindowNamed(kDialogTitle).isEmpty()) << "the dialog closed";
    ASSERT_TRUE(Keys(WindowNamed(kWarningTitle), {QStringLiteral("Return")}));
    ASSERT_TRUE(WaitUntil([&] { return WindowNamed(kWarningTitle).isEmpty(); }));
    EXPECT_FALSE(WindowNamed(kDialogTitle).isEmpty()) << "the dialog closed with the warning";
    shot = Screen();
    EXPECT_FALSE(DialogHolds(shot, "e1")) << "the set-up was lost";
    EXPECT_TRUE(DialogHolds(shot, "a3"));
    ASSERT_TRUE(Keys(dialog, {QStringLiteral("Escape")}));
    ASSERT_TRUE(WaitUntil([&] { return WindowNamed(kDialogTitle).isEmpty(); }));
    shot = Screen();
    EXPECT_TRUE(MainHolds(shot, "e1")) << "the game changed";
}

} // namespace
