// CSearchInfoList: the list of every search line the engine reports, newest
// at the top (pane 32865): depth, kind of bound, score, time and the line in
// the notation of the language. A double-click opens the line on the thinking
// board; "复制" copies it as a FEN tag followed by the line.
//
// A view over the frame's CSearchInfoModel: it paints only the rows in view,
// so a search of thousands of lines costs the window little.
#pragma once

#include "pane_commands.h"

#include "board.h"
#include "engine_process.h"

#include <QTableView>

#include <string>

class CMainFrame;
class QHeaderView;
class CListTableModel;
class CSearchInfoModel;

// What AddSearchInfoRow hands back to the frame.
struct SearchInfoResult {
    std::string line;     // the record's own moves in the notation's bytes (no pondered move)
    MoveCode shown = 0;   // the move the line starts with in the game
};

// The row of one engine report: the texts of the five columns and the
// stored line (notation bytes; with the pondered move in front while
// pondering). searched is the position the engine searched, game the game's.
struct SearchInfoRowTexts {
    std::string depth, bound, score, time, line;
    std::string stored;
    SearchInfoResult result;
};
SearchInfoRowTexts BuildSearchInfoRow(const EngineInfoRecord& record, const CBoardState& searched,
                                      const CBoardState& game, MoveCode pondered, bool pondering);
// Adds that row on top of model (pondering: the engine's pondering flag).
SearchInfoResult AddSearchInfoRow(CSearchInfoModel& model, const EngineInfoRecord& record, const CBoardState& searched,
                                  const CBoardState& game, MoveCode pondered);

class CSearchInfoList : public QTableView, public CPaneCommands {
    Q_OBJECT
public:
    CSearchInfoList(CMainFrame* frame, CSearchInfoModel& model, QWidget* parent = nullptr);
    ~CSearchInfoList() override;

    // Adds the row of one report on top; the list shows it in the same pass
    // of the event loop.
    SearchInfoResult AddSearchInfoRow(const EngineInfoRecord& record, const CBoardState& searched,
                                      const CBoardState& game, MoveCode pondered);
    void ClearSearchInfo();

    void SearchInfoOnSize();
    void SearchInfoOnDblClk();
    void SearchInfoOnCopy();
    void SearchInfoOnContextMenu(const QPoint& globalPos);
    // The first selected row (-1: none).
    int SelectedRow() const;

    static constexpr int kColumnWidths[5] = {50, 60, 60, 50, 100};

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // Gives a header the list's font (the headers show the pane font).
    void KeepHeaderFont(QHeaderView* header);

    CMainFrame* m_frame;
    CSearchInfoModel& m_model;
    CListTableModel* m_table = nullptr;
};
