// CMoveRecordDlg: the record pane (32861). The game as a table with one row
// per ply (move number, move, the engine's score, depth and time, and the
// review move and score of loaded analysis comments) over the score chart.
// A double-click, "定位" or a click in the chart takes the board to the
// position after that row's move.
//
// The table is a view of the frame's CRecordModel: the model's selected row
// and the view's selection are one state (the user's selection writes the
// model's, and the model's selection and scrolling move the view).
#pragma once

#include "pane_dialog.h"

#include <QColor>

class CChartWnd;
class CListTableModel;
class CMainFrame;
class CRecordModel;
class QTableView;

// The background of a record cell: 0xF5EDDD (0x00BBGGRR) on a row whose review
// move differs from its move (neither "?"), else white in columns 0-4 and
// light grey in columns 5 and 6.
QColor RecordCellBackground(const CRecordModel& model, int row, int column);

class CMoveRecordDlg : public CPaneDialog {
    Q_OBJECT
public:
    static constexpr int kColumnWidths[7] = {50, 80, 55, 50, 55, 85, 100};

    CMoveRecordDlg(CMainFrame* frame, CRecordModel& model, QWidget* parent = nullptr);
    ~CMoveRecordDlg() override;

    QTableView* RecordList() const { return m_list; }
    CChartWnd* Chart() const { return m_chart; }

    void GotoRecordRow(int row);
    void DeleteRowsFrom(int first);
    void SetRecordColumnTitles();
    void OnRecordDblClk();
    void OnRecordLocate();
    void OnRecordSmallBoard();
    void OnRecordRClick(const QPoint& globalPos);
    void OnRecordKeyDown();
    void OnRecordItemChanged();
    // The row the view has selected (-1: none).
    int SelectedRow() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ShowModelSelection(int row);

    CMainFrame* m_frame;
    CRecordModel& m_model;
    CListTableModel* m_table = nullptr;
    QTableView* m_list = nullptr;
    CChartWnd* m_chart = nullptr;
    bool m_syncing = false;  // the view follows the model: no echo back
};
