/*
 * Points the inherited drawer at the widget's own m_board, so painting shows whatever the owner
 * last wrote there.
 */
#include "board_preview.h"

#include <QPainter>

CBoardPreviewWnd::CBoardPreviewWnd(QWidget* parent) : QWidget(parent)
{
    m_pBoard = &m_board;
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CBoardPreviewWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBoard(p, rect(), palette().color(QPalette::Button));
}
