// CBoardDrawer: turns a CBoardState into a picture. The board view, the link
// preview, the position-setup dialog and the thinking mini-board each own one
// (by deriving from it), point m_pBoard at the position to show, and turn
// mouse points into squares through Geometry() and SquareAtPoint().
#pragma once

#include "board.h"
#include "board_geometry.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>

class QPainter;

// Where the engine arrows come from: the last engine report's first two moves
// and the reply the engine is pondering on (the main frame implements it).
class IBoardArrowSource {
public:
    virtual ~IBoardArrowSource() = default;
    virtual MoveCode ArrowReportMove(int index) const = 0; // index 0 or 1; 0 when absent
    virtual MoveCode ArrowPonderedMove() const = 0;        // 0 when not pondering
};

// Folder the board images are read from: the program folder with a trailing
// "/" unless set otherwise (tests).
QString BoardImageFolder();
void SetBoardImageFolder(const QString& folder);
// File of a numbered bitmap of the program (lamps 135/136, side icons 162).
QString BoardResourceBitmapPath(int id);
// Loads a PNG; an image with alpha becomes premultiplied 32-bit. Null on failure.
QImage LoadBoardImage(const QString& path);

class CBoardDrawer {
public:
    CBoardDrawer();
    virtual ~CBoardDrawer();
    CBoardDrawer(const CBoardDrawer&) = delete;
    CBoardDrawer& operator=(const CBoardDrawer&) = delete;

    // size 0 small, 1 medium, 2 large.
    void LoadBoardSkin(int size);
    // Draws the whole picture with the board's top-left corner at the origin of dc.
    void PaintBoard(QPainter& dc, const QRect& rect, const QColor& background);
    void DrawMoveArrow(QPainter& dc, const CBoardState& board, MoveCode move, const QRect& rect);
    // Hook between the board image and the coordinates; empty here.
    virtual void DrawOverlay(QPainter& dc, const QRect& rect);

    // The picture as an image of the given size (PaintBoard on a fresh image).
    QImage RenderBoard(const QSize& size, const QColor& background);
    BoardGeometry Geometry() const { return {m_origin, m_cell, m_pieceSize}; }

    // Display state, written directly by the owner.
    const CBoardState* m_pBoard = nullptr;
    QImage m_boardImage;
    std::array<QImage, 14> m_pieceImages;
    QImage m_overlayImage;
    QImage m_backgroundImage;
    QImage m_lampOn;
    QImage m_lampOff;
    std::array<QImage, 2> m_coordImages;
    int m_origin = 0;
    int m_cell = 0;
    int m_pieceSize = 0;
    bool m_flipped = false;
    int m_selectedSquare = 0;
    MoveCode m_lastMoveMark = 0;
    int m_boardWidth = 0;
    int m_boardHeight = 0;
    bool m_showArrows = false;
    int m_arrowWidth = 0;
    IBoardArrowSource* m_arrowSource = nullptr;

private:
    QImage m_lampOnKeyed;  // the lamps with their key colour made transparent
    QImage m_lampOffKeyed;
};

// Four blue corner brackets around a square's mark box.
void DrawSelectionMarks(QPainter& dc, const BoardRect& box);
// Copy of img in which every pixel of the key colour is transparent (the
// colour-key transparency of the lamps and side icons).
QImage ColourKeyed(const QImage& img, QRgb key);
