// CThinkProgressBar: the thin bar under a clock that shows how far the
// engine's expected thinking time has run.
#pragma once

#include <QColor>
#include <QWidget>

class CThinkProgressBar : public QWidget {
    Q_OBJECT
public:
    CThinkProgressBar(const QColor& colour, const QRect& rect, QWidget* parent, int id);

    void SetProgressRange(int range);
    void SetProgressPos(int pos);
    int Range() const { return m_range; }
    int Pos() const { return m_pos; }
    int Id() const { return m_id; }
    // Width of the filled part for a client width (multiplication first, integer division).
    int FilledWidth(int clientWidth) const;

    int m_range = 0;
    int m_pos = 0;
    QColor m_colour;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_id = 0;
};
