// CThinkBoardDlg: the thinking mini-board "思考小棋盤", a small window that
// replays a line of moves on its own board: an engine line, a line of the
// move tree, a game, or the current position alone (F7). A list beside the
// board holds one row per move; selecting a row shows the position after it
// with the move marked. "跟踪" sends every shown position to the idle engine
// for an evaluation; "複製" copies the shown position's FEN.
//
// The frame owns one (m_thinkBoard), made on first use at the place it was
// last moved to (SETTINGS/sb_x, sb_y), then only hidden (Esc, close box) and
// shown again.
#pragma once

#include "board.h"
#include "board_drawer.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class CMainFrame;
class QCheckBox;
class QPushButton;
class QTableWidget;

// Reads "fen <FEN> moves <m1> <m2> ..." into board: the FEN when "fen " is
// there (else the board keeps its position), then the moves as four-character
// ICCS tokens made one after another without a legality check. A token that
// is no ICCS move, or a move that cannot be made (no piece on its square, the
// record full), ends the line. Texts are read up to 10239 characters.
void LoadFenMovesText(CBoardState& board, const std::string& text);

class CThinkBoardDlg : public QDialog, public CBoardDrawer {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 1024;  // moves listed at most

    explicit CThinkBoardDlg(CMainFrame* frame);
    ~CThinkBoardDlg() override;

    // The window's controls and its place (from sb_x, sb_y).
    void CreateThinkBoard();
    // Shows a line given as text (FEN, " moves ", moves in the notation's
    // bytes; or a FEN alone).
    void ShowThinkLine(const QString& title, const std::string& text, std::uint32_t keyLo, std::uint32_t keyHi);
    // Shows a whole game.
    void ShowThinkGame(const QString& title, const CBoardState& game, std::uint32_t keyLo, std::uint32_t keyHi);
    // Selects the first row whose position has the key; false when none has.
    bool LocateThinkPosition(std::uint32_t keyLo, std::uint32_t keyHi);
    void SendTrackedPosition();
    void DrawSmallBoard(QPainter& dc);
    void ThinkBoardOnItemChanged();
    void ThinkBoardOnTrack();
    void ThinkBoardOnCopy();
    void ThinkBoardOnMove();

    QTableWidget* MoveList() const { return m_moveList; }
    QCheckBox* TrackBox() const { return m_trackBox; }
    QPushButton* CopyButton() const { return m_copyButton; }
    const CBoardState& LineBoard() const { return *m_lineBoard; }
    const CBoardState& ShownBoard() const { return *m_shownBoard; }
    int SelectedRow() const;

    bool m_bTrack = false;

protected:
    void paintEvent(QPaintEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Places the list and the controls under it, each as large as its text
    // needs in the font in use, and sizes the window to them.
    void LayOutControls();
    void StartRows(const QString& title);
    void AddMoveRow(int k, MoveCode move, const std::string& notation);
    void SelectInitialRow(std::uint32_t keyLo, std::uint32_t keyHi);
    // The line's start: m_lineBoard with all its moves taken back.
    CBoardState LineStart() const;

    CMainFrame* m_frame;
    QTableWidget* m_moveList = nullptr;
    QCheckBox* m_trackBox = nullptr;
    QPushButton* m_copyButton = nullptr;
    std::unique_ptr<CBoardState> m_lineBoard;
    std::unique_ptr<CBoardState> m_shownBoard;
};
