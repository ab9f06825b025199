// CChartWnd: the score chart under the record table. It keeps nothing of its
// own: every paint reads the record model (column 2, or column 6 when that is
// "?") and draws the grid, the middle line, the red score line and a blue
// mark at the selected row, in whole pixels. A click selects the row under it
// and takes the board there (not while the computer plays a side).
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class CRecordModel;

// The value of a score text on the chart, from red's side: a number is red's
// already and counts 10 x the number the text starts with (0 without one, or
// for NaN), held within +-1,000,000. A mate ("mate" in any case) speaks for
// the side that was to move, side (0 red, 1 black): +-990 for a mate it gives
// ("mate 3") or takes ("-mate 3", "mate -3"), turned to red's side.
double ChartScoreValue(const std::string& text, int side);
// The pixel distance of the rows' points: (width - 20) / max(rows, 20), at least 1.
int ChartStep(int width, int rows);
// The y of a value on a chart whose middle line is at mid.
int ChartY(int mid, double value);

class CChartWnd : public QWidget {
    Q_OBJECT
public:
    CChartWnd(const CRecordModel& model, QWidget* parent = nullptr);

    // Draws the whole chart on dc for a client area of size.
    void DrawScoreChart(QPainter& dc, const QSize& size) const;
    // A click at (x, y): the row under x, unless the computer plays a side.
    void OnChartClick(int x, int y);

    // Whether the computer plays a side (clicks are ignored then), and what a
    // chosen row does.
    std::function<bool()> computerPlays;
    std::function<void(int row)> gotoRow;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    const CRecordModel& m_model;
};
