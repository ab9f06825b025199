// CMessagePane: the engine-output pane (32864). The engine's free text in
// blue and the program's messages in red, each piece in its own colour and
// never bold or underlined, without line ends of its own. Read-only; the
// user can copy from it (menu, or any key pressed with Ctrl held) and clear
// it.
//
// It follows the frame's COutputModel: new pieces reach the widget once per
// pass of the event loop, same-colour pieces in one insert, then one scroll,
// so an engine that prints thousands of lines a second does not stall the
// window. The widget keeps at most kMaxPaneBlocks lines.
#pragma once

#include "game_models.h"
#include "pane_commands.h"

#include <QPlainTextEdit>

#include <cstdint>
#include <string>
#include <vector>

class CMainFrame;

class CMessagePane : public QPlainTextEdit, public CPaneCommands, private CListModelListener {
    Q_OBJECT
public:
    static constexpr int kMaxPaneBlocks = 2000;

    CMessagePane(CMainFrame* frame, COutputModel& model, QWidget* parent = nullptr);
    ~CMessagePane() override;

    // Appends text (UTF-8) at the end in colour (0x00BBGGRR), then scrolls.
    void AppendPaneText(const std::string& text, std::uint32_t colour);
    void ScrollPaneToEnd();
    int GetPaneLineHeight() const;
    // The number of the first line in view.
    int FirstVisibleLine() const;
    void OnPaneCopy();
    void OnPaneClear();
    // The pieces that wait for the next pass of the event loop.
    int PendingPieces() const { return static_cast<int>(m_pending.size()); }
    // Writes the waiting pieces now.
    void FlushPending();

    // The selection as plain text (paragraph breaks as "\n").
    QString SelectedPaneText() const;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void RowsInserted(int first, int last) override;
    void ModelReset() override;

    COutputModel& m_model;
    std::vector<OutputLine> m_pending;
    bool m_flushQueued = false;
};

// Engine text as the pane holds it: valid UTF-8 as it is, anything else read
// in the language's code page (936 unless cp says 950).
std::string EngineTextUtf8(const std::string& bytes, int cp);
