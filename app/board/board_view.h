// CBoardView: the main window's central view. It draws the game through its
// CBoardDrawer, takes moves as two clicks (piece, then destination), shows the
// board menu on a right click, and places the two clocks and the thinking
// progress bars under the board.
//
// The view talks to the rest of the program through IBoardViewHost (the main
// frame implements it): the legal-move list the clicks look moves up in, the
// user-move sink, the add-to-book command and the board menu.
#pragma once

#include "board_drawer.h"
#include "clock.h"

#include <QWidget>

#include <functional>
#include <vector>

class CThinkProgressBar;

// Commands of this view (frame command ids).
constexpr int kBoardCmdFlip = 32788;            // flip the board (F2)
constexpr int kBoardCmdPieceSizeFirst = 34010;  // 34010-34012 small, medium, large (range to 34019)
constexpr int kBoardCmdPieceSizeLast = 34019;
constexpr int kBoardCmdBackgroundFirst = 34020; // 34020-34023 backgrounds one to four (range to 34029)
constexpr int kBoardCmdBackgroundLast = 34029;
constexpr int kBoardCmdBookAdd = 32828;         // the legal-move tree's add-to-book command
constexpr int kBoardMenuResource = 133;

// One entry of the board menu (resource 133, submenu "命令"); id 0 is a separator.
struct BoardMenuItem {
    int id;
    const char* text; // UTF-8
};
const std::vector<BoardMenuItem>& BoardMenuItems();

class IBoardViewHost {
public:
    virtual ~IBoardViewHost() = default;
    // Top-level items of the legal-move tree, in tree order (their moves).
    virtual int TreeMoveCount() const = 0;
    virtual MoveCode TreeMoveAt(int index) const = 0;
    // Makes that item the tree's selected item.
    virtual void SelectTreeItem(int index) = 0;
    // Sends the add-to-book command (32828) to the tree pane for its selected item.
    virtual void SendTreeBookAdd() = 0;
    // Plays the user's move (the game controller's OnUserMove).
    virtual void OnUserMove(MoveCode move) = 0;
    // Shows the board menu at a global position with the frame as command target.
    virtual void TrackBoardMenu(const QPoint& globalPos) = 0;
};

// Index of the tree's top-level item holding move, -1 when none does.
int FindTreeMove(const IBoardViewHost& host, MoveCode move);

class CBoardView : public QWidget, public CBoardDrawer, public IClockTickListener {
    Q_OBJECT
public:
    explicit CBoardView(QWidget* parent = nullptr, IBoardViewHost* host = nullptr);
    ~CBoardView() override;

    void SetHost(IBoardViewHost* host) { m_host = host; }
    IBoardViewHost* Host() const { return m_host; }

    // Creates the two clocks (the view listens to their ticks), the progress
    // bars and the side icons; called by the constructor.
    void OnInitialUpdate();

    void SetBoardPosition(const CBoardState* board) { m_pBoard = board; }
    void RedrawBoard();
    void SetBoardFlipped(bool flipped);
    void SetBoardBackground(int index);
    void SetBoardPieceSize(int size);
    void SelectBoardPiece(int square);
    void ShowThinkProgress(int side, int range);
    // Called by either clock on each of its 50 ms ticks.
    void OnClockTick() override;

    // Mouse input, as the window's events call it (public for tests).
    void OnLButtonDown(const QPoint& point, bool ctrl);
    void OnLButtonUp(const QPoint& point);
    void OnRButtonDown(const QPoint& point, const QPoint& globalPos);

    void DrawOverlay(QPainter& dc, const QRect& rect) override;

    CAutoClock* m_redClock = nullptr;   // window text "RedClock"
    CAutoClock* m_blackClock = nullptr; // window text "BlackClock"
    int m_progressTicks = 0;
    CThinkProgressBar* m_redProgress = nullptr;
    CThinkProgressBar* m_blackProgress = nullptr;
    int m_progressSide = 0;

    // How many repaints the view asked for (tests check that a click changed nothing).
    int RedrawCount() const { return m_redrawCount; }
    // Room the view wants: the board and the clocks under it.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void LayoutClocks();
    int SquareAt(const QPoint& point) const;
    bool HoldsSideToMove(int square) const;

    IBoardViewHost* m_host = nullptr;
    int m_redrawCount = 0;
    QImage m_overlayKeyed; // m_overlayImage with its key colour transparent
};

// The frame's operations on the board view and its settings (section
// SETTINGS: BkIndex, PieceSize). The frame passes its profile through this.
class IBoardSettings {
public:
    virtual ~IBoardSettings() = default;
    virtual int ReadBoardSetting(const char* key, int def) const = 0;
    virtual void WriteBoardSetting(const char* key, int value) = 0;
};

// Start-up: background and skin from the settings (out-of-range values read as 0).
void ApplyBoardSettings(CBoardView& view, IBoardSettings& settings);
// Loads skin size when 0..2; stores the value in any case.
void SetPieceSize(CBoardView* view, IBoardSettings& settings, int size);
void OnPieceSize(CBoardView* view, IBoardSettings& settings, int id);
bool IsPieceSizeChecked(const IBoardSettings& settings, int id);
void OnBackground(CBoardView* view, IBoardSettings& settings, int id);
bool IsBackgroundChecked(const IBoardSettings& settings, int id);
// The engine's expected thinking time as a progress bar under the mover's clock.
void ShowThinkProgressOnBoard(CBoardView* view, int side, double range, double unused);
// F2: turns the board round (the frame then updates the thinking board).
void OnFlipBoard(CBoardView& view);
