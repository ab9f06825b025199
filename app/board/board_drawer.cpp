/*
 * Loads the board pictures from one process-wide folder and paints a board position with them. The
 * constructor fetches the side lamps and LoadBoardSkin the board, pieces, coordinates and cell
 * metrics, so the image folder has to be set before either runs. PaintBoard then builds the
 * picture in layers on an off-screen canvas and copies it to the caller's painter in one step.
 * Pixel positions come from the board_geometry functions, fed by Geometry(), which keeps drawing
 * and mouse hits on the same grid.
 */
#include "board_drawer.h"

#include "program_folder.h"
#include "regular_files.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPen>
#include <QPolygon>

namespace {

QString& ImageFolderSlot()
{
    static QString folder;
    return folder;
}

// The order is the index order of m_pieceImages, which PaintBoard looks up through
// PieceImageIndex. MoveArrowPolygon also relies on it: RN at 3 and BN at 10 both leave 3 modulo 7.
const char* const kPieceFiles[14] = {"RK", "RA", "RB", "RN", "RR", "RC", "RP",
                                     "BK", "BA", "BB", "BN", "BR", "BC", "BP"};

} // namespace

QString BoardImageFolder()
{
    QString f = ImageFolderSlot();
    if (f.isEmpty()) f = QString::fromStdString(ProgramFolder());
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
    return f;
}

// Affects later loads only; images a drawer already holds stay. An empty folder brings back the
// program folder.
void SetBoardImageFolder(const QString& folder) { ImageFolderSlot() = folder; }

QString BoardResourceBitmapPath(int id)
{
    return BoardImageFolder() + QStringLiteral("res/%1.png").arg(id);
}

QImage LoadBoardImage(const QString& path)
{
    const QImage img = LoadImageFile(path, "PNG");
    if (img.isNull()) return {};
    if (img.hasAlphaChannel()) return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return img;
}

// The key's own alpha is ignored, and only fully opaque pixels can match. Returns a null image for
// a null input.
QImage ColourKeyed(const QImage& img, QRgb key)
{
    if (img.isNull()) return {};
    // Straight 32-bit ARGB makes each pixel one QRgb, as the cast below requires, and keeps its
    // colour unscaled for the comparison.
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    key |= 0xFF000000u;
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] | 0xFF000000u) == key && qAlpha(line[x]) == 255) line[x] = 0;
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

CBoardDrawer::CBoardDrawer()
{
    m_lampOn = LoadBoardImage(BoardResourceBitmapPath(135));
    m_lampOff = LoadBoardImage(BoardResourceBitmapPath(136));
    if (!m_lampOn.isNull() && m_lampOn.width() > 1 && m_lampOn.height() > 1) {
        // The lit lamp's pixel at (1, 1) supplies the key for both lamps. If that image is missing
        // or too small, both keyed images stay null and PaintBoard draws no lamps.
        const QRgb key = m_lampOn.pixel(1, 1);
        m_lampOnKeyed = ColourKeyed(m_lampOn, key);
        m_lampOffKeyed = ColourKeyed(m_lampOff, key);
    }
}

CBoardDrawer::~CBoardDrawer() = default;

void CBoardDrawer::LoadBoardSkin(int size)
{
    const BoardSkinRow& row = BoardSkin(size);
    // The image folder ends in "/", so "png/" follows it directly.
    const QString dir = BoardImageFolder() + QStringLiteral("png/") + QString::fromLatin1(row.folder) + QLatin1Char('/');
    m_boardImage = LoadBoardImage(dir + QStringLiteral("board.png"));
    // The piece files end in upper-case .PNG, unlike the others, which matters on a case-sensitive
    // file system.
    for (int i = 0; i < 14; ++i)
        m_pieceImages[i] = LoadBoardImage(dir + QString::fromLatin1(kPieceFiles[i]) + QStringLiteral(".PNG"));
    m_coordImages[0] = LoadBoardImage(dir + QStringLiteral("xy1.png"));
    m_coordImages[1] = LoadBoardImage(dir + QStringLiteral("xy2.png"));
    m_boardWidth = m_boardImage.width();
    m_boardHeight = m_boardImage.height();
    // The first piece image sets the size for all 14. If it fails to load, the metrics keep their
    // earlier values; on a new drawer these are 0, and SquareAtPoint then finds no square.
    if (!m_pieceImages[0].isNull()) {
        m_pieceSize = m_pieceImages[0].width();
        m_origin = row.origin;
        m_cell = row.cell;
    }
}

// PaintBoard does not save the painter around this call, so an override must restore any state it
// changes or the later layers inherit it.
void CBoardDrawer::DrawOverlay(QPainter&, const QRect&) {}

void DrawSelectionMarks(QPainter& dc, const BoardRect& box)
{
    const SelectionMarkStyle style = SelectionMarkStyleFor(box);
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor(0, 0, 255));
    pen.setWidth(style.penWidth);
    // Square caps and mitred joins keep the bracket ends and corners sharp at pen widths of 2 to
    // 4.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    dc.setPen(pen);
    dc.setBrush(Qt::NoBrush);
    for (const auto& stroke : SelectionMarkStrokes(box)) {
        const QPoint pts[3] = {{stroke[0].x, stroke[0].y}, {stroke[1].x, stroke[1].y}, {stroke[2].x, stroke[2].y}};
        dc.drawPolyline(pts, 3);
    }
    dc.restore();
}

void CBoardDrawer::DrawMoveArrow(QPainter& dc, const CBoardState& board, MoveCode move, const QRect& rect)
{
    const auto poly = MoveArrowPolygon(Geometry(), m_arrowWidth, board, move, m_flipped);
    if (!poly) return;
    QPolygon shape;
    for (const BoardPoint& p : *poly) shape << QPoint(p.x, p.y);
    dc.save();
    dc.setClipRect(rect);
    dc.setRenderHint(QPainter::Antialiasing, false);
    // Half strength over the board: constant alpha 128 of 255.
    dc.setOpacity(128.0 / 255.0);
    dc.setPen(Qt::NoPen);
    dc.setBrush(MoveArrowIsRed(board, move) ? QColor(255, 0, 0) : QColor(0, 0, 0));
    dc.drawPolygon(shape, Qt::WindingFill);
    dc.restore();
}

// Without a position nothing is painted; without a board image, only the background colour.
void CBoardDrawer::PaintBoard(QPainter& dc, const QRect& rect, const QColor& background)
{
    if (!m_pBoard) return;
    if (m_boardImage.isNull()) {
        dc.fillRect(rect, background);
        return;
    }
    if (rect.width() <= 0 || rect.height() <= 0) return;
    // The new canvas holds uninitialised pixels, so the background step must cover all of it, in
    // Source mode, which overwrites instead of blending.
    QImage canvas(rect.size(), QImage::Format_ARGB32_Premultiplied);
    const QRect area(0, 0, rect.width(), rect.height());
    {
        QPainter mem(&canvas);
        // Background: tiles copied opaque from the origin, or the plain colour.
        if (!m_backgroundImage.isNull() && m_backgroundImage.width() > 0 && m_backgroundImage.height() > 0) {
            mem.setCompositionMode(QPainter::CompositionMode_Source);
            const int w = m_backgroundImage.width(), h = m_backgroundImage.height();
            // The inclusive bounds cover the partial last tile: a width of 500 with 128-pixel
            // tiles gives i = 0 to 3, reaching 512.
            for (int i = 0; i <= area.width() / w; ++i)
                for (int j = 0; j <= area.height() / h; ++j) mem.drawImage(i * w, j * h, m_backgroundImage);
            mem.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            mem.setCompositionMode(QPainter::CompositionMode_Source);
            mem.fillRect(area, background);
            mem.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        mem.drawImage(0, 0, m_boardImage);
        DrawOverlay(mem, area);
        const QImage& coords = m_coordImages[m_flipped ? 1 : 0];
        if (!coords.isNull()) mem.drawImage(0, 0, coords);

        // Side lamps, placed by the size of xy1.png.
        if (!m_coordImages[0].isNull()) {
            const auto lamps = LampPositions(m_coordImages[0].width(), m_coordImages[0].height());
            const bool topLit = TopLampsLit(m_pBoard->side, m_flipped);
            const QImage& top = topLit ? m_lampOnKeyed : m_lampOffKeyed;
            const QImage& bottom = topLit ? m_lampOffKeyed : m_lampOnKeyed;
            for (int i = 0; i < 4; ++i) {
                const QImage& lamp = i < 2 ? top : bottom;
                if (!lamp.isNull()) mem.drawImage(QPoint(lamps[i].x, lamps[i].y), lamp, QRect(0, 0, 16, 16));
            }
        }

        const BoardGeometry g = Geometry();
        for (int piece = 16; piece <= 47; ++piece) {
            const int sq = m_pBoard->pieceSquare[piece];
            // Square 0 means the piece is off the board. The selection is marked inside this loop,
            // so a selected square without a piece gets no brackets.
            if (sq == 0) continue;
            const QImage& img = m_pieceImages[PieceImageIndex(piece)];
            const BoardRect box = PieceBox(g, sq, m_flipped);
            if (!img.isNull()) mem.drawImage(QPoint(box.left, box.top), img, QRect(0, 0, m_pieceSize, m_pieceSize));
            if (sq == m_selectedSquare) DrawSelectionMarks(mem, MarkBox(g, sq, m_flipped));
        }
        if (m_lastMoveMark != 0) {
            DrawSelectionMarks(mem, MarkBox(g, MoveSrc(m_lastMoveMark), m_flipped));
            DrawSelectionMarks(mem, MarkBox(g, MoveDst(m_lastMoveMark), m_flipped));
        }
        if (m_showArrows && m_arrowSource) {
            const auto moves = ChooseArrowMoves(*m_pBoard, m_arrowSource->ArrowReportMove(0),
                                                m_arrowSource->ArrowReportMove(1), m_arrowSource->ArrowPonderedMove());
            for (MoveCode m : moves)
                if (m != 0) DrawMoveArrow(mem, *m_pBoard, m, area);
        }
    }
    // The canvas has its own origin, so the board's corner lands on rect's top-left. The inner
    // block has already ended the canvas painter by now.
    dc.drawImage(rect.topLeft(), canvas);
}

QImage CBoardDrawer::RenderBoard(const QSize& size, const QColor& background)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(1, 2, 3)); // anything PaintBoard leaves untouched stays visible
    QPainter p(&img);
    PaintBoard(p, QRect(QPoint(0, 0), size), background);
    return img;
}
