/*
 * Stores a range and a position and paints them as a coloured strip on white inside a grey frame.
 * Setting the range also puts the position back to 0, so the range is set first.
 */
#include "board_progress.h"

#include <QPainter>

CThinkProgressBar::CThinkProgressBar(const QColor& colour, const QRect& rect, QWidget* parent, int id)
    : QWidget(parent), m_colour(colour), m_id(id)
{
    setGeometry(rect);
    setAttribute(Qt::WA_OpaquePaintEvent);
    show();
}

void CThinkProgressBar::SetProgressRange(int range)
{
    m_range = range;
    SetProgressPos(0);
}

void CThinkProgressBar::SetProgressPos(int pos)
{
    m_pos = pos;
    if (isVisible()) repaint();
}

int CThinkProgressBar::FilledWidth(int clientWidth) const
{
    // An unset range gives an empty bar instead of a division by zero.
    if (m_range == 0 || m_pos == 0) return 0;
    // Widened to 64 bits so the product cannot overflow; width 100, position 3 and range 8 give
    // 300 / 8 = 37.
    return static_cast<int>(static_cast<long long>(clientWidth) * m_pos / m_range);
}

void CThinkProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, Qt::white);
    const int filled = FilledWidth(r.width());
    if (filled != 0) p.fillRect(QRect(0, 0, filled, r.height()), m_colour);
    p.setPen(QColor(128, 128, 128));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
}
