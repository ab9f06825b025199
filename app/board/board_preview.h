// CBoardPreviewWnd: a child window that shows its own position (the link's
// calibration preview uses it). The owner loads the skin, sizes it to the
// board image, writes m_board and m_flipped, and repaints it.
#pragma once

#include "board_drawer.h"

#include <QWidget>

class CBoardPreviewWnd : public QWidget, public CBoardDrawer {
    Q_OBJECT
public:
    explicit CBoardPreviewWnd(QWidget* parent = nullptr);

    CBoardState m_board{};

protected:
    void paintEvent(QPaintEvent*) override;
};
