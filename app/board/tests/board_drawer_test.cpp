// Board pictures rendered offscreen and checked at computed pixels that do
// not depend on the font: lamps, marks, arrows, board lines, tiles, pieces.
#include "app_test_support.h"
#include "board_drawer.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The application with the build's board pictures (the clock digits are not drawn here).
void EnsureApp()
{
    apptest::TestApp();
    // The slash at the end matters: CBoardView appends "png/bg/..." to the folder without a
    // separator.
    SetBoardImageFolder(QStringLiteral(KOV_BIN_DIR "/"));
}

using apptest::Sq;

// Moves left at 0 stand for no arrow, so a test fills in just the ones it wants drawn.
struct FakeArrows : IBoardArrowSource {
    MoveCode pv[2] = {0, 0};
    MoveCode pondered = 0;
    MoveCode ArrowReportMove(int i) const override { return pv[i]; }
    MoveCode ArrowPonderedMove() const override { return pondered; }
};

// Forces alpha to 255, so pixels from images with and without an alpha channel can be compared as
// plain colours.
QRgb Px(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }

::testing::AssertionResult Near(QRgb got, QColor want, int tol = 2)
{
    // Each channel is compared on its own. The default tolerance of 2 leaves room for rounding in
    // blending; a tolerance of 0 asks for the exact colour.
    if (std::abs(qRed(got) - want.red()) <= tol && std::abs(qGreen(got) - want.green()) <= tol &&
        std::abs(qBlue(got) - want.blue()) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << qRed(got) << "," << qGreen(got) << "," << qBlue(got)
                                         << ") want (" << want.red() << "," << want.green() << "," << want.blue() << ")";
}

// a over b with a constant alpha of 128/255.
QColor HalfBlend(QColor over, QRgb under)
{
    // Integer form of source times 128 plus destination times 127, over 255: black over white
    // gives 127, and red over black gives a red channel of 128.
    auto mix = [](int s, int d) { return (s * 128 + d * 127) / 255; };
    return QColor(mix(over.red(), qRed(under)), mix(over.green(), qGreen(under)), mix(over.blue(), qBlue(under)));
}

// Expected colours at the probe points: lit and unlit lamp, selection bracket, and grid line.
const QColor kLit(30, 200, 40), kUnlit(150, 150, 150), kBlue(0, 0, 255), kInk(60, 35, 15);

// The parameter is the skin size, so each TEST_P below runs once for the small, medium and large
// pictures.
class BoardDrawerTest : public ::testing::TestWithParam<int> {
protected:
    // Before the drawer: its constructor loads the lamps from the image folder.
    static void SetUpTestSuite() { EnsureApp(); }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a bad
        // position or a missing skin.
        ASSERT_TRUE(BoardFromFen(board, StartFen));
        drawer.m_pBoard = &board;
        drawer.LoadBoardSkin(GetParam());
        // LoadBoardSkin reports nothing back here, so a cell size that differs from the table is
        // the sign that the pictures did not load.
        ASSERT_EQ(drawer.m_cell, BoardSkin(GetParam()).cell) << "images missing in " KOV_BIN_DIR;
    }
    // Adds the same 40 pixels below the board that the view's sizeHint reserves, so the tests can
    // also look at the area under the picture.
    QSize Size() const { return {drawer.m_boardWidth, drawer.m_boardHeight + 40}; }
    QImage Render() { return drawer.RenderBoard(Size(), Qt::white); }
    // Pixel position of a grid line crossing, counted in screen columns; flipping the board does
    // not change it.
    int GridX(int col) const { return drawer.m_origin + col * drawer.m_cell; }
    int GridY(int row) const { return drawer.m_origin + row * drawer.m_cell; }

    CBoardState board;
    CBoardDrawer drawer;
};

TEST_P(BoardDrawerTest, SkinGeometryAndImages)
{
    const BoardSkinRow& row = BoardSkin(GetParam());
    EXPECT_EQ(drawer.m_origin, row.origin);
    EXPECT_EQ(drawer.m_pieceSize, row.cell - 2);
    // Nine columns have eight gaps and ten rows have nine. With the medium skin's origin 56 and
    // cell 40 the board is 112 + 320 = 432 wide and 112 + 360 = 472 high.
    EXPECT_EQ(drawer.m_boardWidth, 2 * row.origin + 8 * row.cell);
    EXPECT_EQ(drawer.m_boardHeight, 2 * row.origin + 9 * row.cell);
    for (const QImage& img : drawer.m_pieceImages) {
        EXPECT_EQ(img.width(), drawer.m_pieceSize);
        EXPECT_TRUE(img.hasAlphaChannel());
        EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
    }
    // Both coordinate pictures must match the board's size, as they cover it from corner to
    // corner.
    for (const QImage& img : drawer.m_coordImages) EXPECT_EQ(img.size(), drawer.m_boardImage.size());
    EXPECT_EQ(drawer.m_lampOn.size(), QSize(16, 16));
}

TEST_P(BoardDrawerTest, StartPositionLampsLinesAndPieces)
{
    for (bool flipped : {false, true}) {
        drawer.m_flipped = flipped;
        const QImage img = Render();
        const int w = drawer.m_boardWidth, h = drawer.m_boardHeight;
        // Red to move: the lamps on red's side are lit.
        const QColor top = flipped ? kLit : kUnlit, bottom = flipped ? kUnlit : kLit;
        // The lamps are 16 pixels wide and 6 from the edge, hence w - 22 on the right; adding 10
        // lands inside the lamp. On a board 432 wide the right lamp starts at 410 and is probed at
        // 420.
        EXPECT_TRUE(Near(Px(img, 6 + 10, 6 + 10), top)) << flipped;
        EXPECT_TRUE(Near(Px(img, w - 22 + 10, 6 + 10), top)) << flipped;
        EXPECT_TRUE(Near(Px(img, 6 + 10, h - 22 + 10), bottom)) << flipped;
        EXPECT_TRUE(Near(Px(img, w - 22 + 10, h - 22 + 10), bottom)) << flipped;
        // The lamp's key colour lets the board through.
        EXPECT_EQ(Px(img, 6 + 1, 6 + 1), Px(drawer.m_boardImage, 7, 7));
        // A grid line on an empty row (rank 4 / rank 5), half way between two points.
        EXPECT_TRUE(Near(Px(img, GridX(0) + drawer.m_cell / 2, GridY(5)), kInk, 0));
        // Rows 4 and 5 are empty in the start position whichever way the board is turned, so no
        // piece covers the line.
        EXPECT_TRUE(Near(Px(img, GridX(0) + drawer.m_cell / 2, GridY(4)), kInk, 0));
        // Below the board: white, no background tile.
        EXPECT_EQ(Px(img, 3, h + 20), qRgb(255, 255, 255));
    }
    drawer.m_flipped = false;
    // With black to move and the board not flipped, the lit pair must change from the bottom to
    // the top.
    board.side = 1;
    const QImage img = Render();
    EXPECT_TRUE(Near(Px(img, 16, 16), kLit));
    // The height minus 12 is the same probe as h - 22 + 10 above.
    EXPECT_TRUE(Near(Px(img, 16, drawer.m_boardHeight - 12), kUnlit));
}

TEST_P(BoardDrawerTest, PiecesCompositedAtTheirBoxesInBothOrientations)
{
    // A lone red rook on a0 besides the kings: bottom-left, or top-right when flipped.
    ASSERT_TRUE(BoardFromFen(board, "4k4/9/9/9/9/9/9/9/9/R3K4 w"));
    // Index 4 is the red rook in the order "KABNRCPkabnrcp".
    const QImage& rook = drawer.m_pieceImages[4];
    for (bool flipped : {false, true}) {
        drawer.m_flipped = flipped;
        const QImage img = Render();
        const BoardRect box = PieceBox(drawer.Geometry(), Sq("a0"), flipped);
        // The box is centred on the grid crossing: a0 lies in column 0, or in column 8 when the
        // board is flipped.
        EXPECT_EQ(box.left, flipped ? GridX(8) - drawer.m_pieceSize / 2 : GridX(0) - drawer.m_pieceSize / 2);
        // Expected pixel: the rook composited over the board image at that box.
        QImage expect = drawer.m_boardImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            // The inner block ends the painter before the pixels of expect are read.
            QPainter p(&expect);
            p.drawImage(box.left, box.top, rook);
        }
        // Probes near the left edge, near the top edge and at the centre, so that both the place
        // and the blended rim are checked.
        for (auto [dx, dy] : {std::pair{2, drawer.m_pieceSize / 2}, std::pair{drawer.m_pieceSize / 2, 1},
                              std::pair{drawer.m_pieceSize / 2, drawer.m_pieceSize / 2}}) {
            EXPECT_EQ(Px(img, box.left + dx, box.top + dy), Px(expect, box.left + dx, box.top + dy)) << flipped;
        }
        // The rook's own point elsewhere shows the bare board.
        const BoardRect other = PieceBox(drawer.Geometry(), Sq("a0"), !flipped);
        const int cx = (other.left + other.right) / 2, cy = (other.top + other.bottom) / 2;
        // That box now belongs to i9, which is empty in this position, so the board picture has to
        // show unchanged.
        EXPECT_EQ(Px(img, cx, cy), Px(drawer.m_boardImage, cx, cy)) << flipped;
    }
}

TEST_P(BoardDrawerTest, SelectionAndLastMoveMarks)
{
    for (bool flipped : {false, true}) {
        drawer.m_flipped = flipped;
        // The selection and the last move are separate marks; together they should put brackets on
        // three squares, h2, h9 and g7.
        drawer.m_selectedSquare = Sq("h2");
        drawer.m_lastMoveMark = IccsToMove("h9g7");
        board.squares[Sq("g7")] = board.squares[Sq("h9")]; // only the mark matters here
        const QImage img = Render();
        const BoardGeometry g = drawer.Geometry();
        for (int sq : {Sq("h2"), Sq("h9"), Sq("g7")}) {
            const BoardRect b = MarkBox(g, sq, flipped);
            // The stroke length depends on the box, so it is asked for per square and used below
            // to probe just past the bracket's end.
            const int L = SelectionMarkStyleFor(b).length;
            // On each of the eight strokes, a pixel two in from the corner.
            EXPECT_TRUE(Near(Px(img, b.left + 2, b.top), kBlue, 0)) << sq;
            EXPECT_TRUE(Near(Px(img, b.left, b.top + 2), kBlue, 0)) << sq;
            EXPECT_TRUE(Near(Px(img, b.right - 2, b.top), kBlue, 0)) << sq;
            // The stroke lies on b.right itself, not one pixel before it, because the far edge of
            // a mark box is drawn on.
            EXPECT_TRUE(Near(Px(img, b.right, b.top + 2), kBlue, 0)) << sq;
            EXPECT_TRUE(Near(Px(img, b.left + 2, b.bottom), kBlue, 0)) << sq;
            EXPECT_TRUE(Near(Px(img, b.left, b.bottom - 2), kBlue, 0)) << sq;
            EXPECT_TRUE(Near(Px(img, b.right - 2, b.bottom), kBlue, 0)) << sq;
            EXPECT_TRUE(Near(Px(img, b.right, b.bottom - 2), kBlue, 0)) << sq;
            // Past the bracket's length the edge is not marked.
            EXPECT_FALSE(Near(Px(img, b.left + L + 3, b.top), kBlue, 40)) << sq;
        }
        // An unmarked piece has no brackets.
        const BoardRect plain = MarkBox(g, Sq("b2"), flipped);
        // The wide tolerance makes this check stricter: even a colour roughly like the bracket's
        // blue fails it.
        EXPECT_FALSE(Near(Px(img, plain.left + 2, plain.top), kBlue, 40));
        // Empties g7 again, as in the start position, before the second orientation sets it up
        // anew.
        board.squares[Sq("g7")] = 0;
    }
}

TEST_P(BoardDrawerTest, RedAndBlackArrowsAtHalfStrength)
{
    FakeArrows arrows;
    // In the start position h2 holds a red cannon and h7 a black one, so one arrow of each colour
    // is expected.
    arrows.pv[0] = IccsToMove("h2e2");
    arrows.pv[1] = IccsToMove("h7e7");
    // The drawer keeps only a pointer, so arrows has to live through every render that uses it.
    drawer.m_arrowSource = &arrows;
    drawer.m_arrowWidth = BoardSkin(GetParam()).arrowWidth;
    for (bool flipped : {false, true}) {
        drawer.m_flipped = flipped;
        drawer.m_showArrows = false;
        drawer.m_selectedSquare = Sq("b0");
        drawer.m_lastMoveMark = IccsToMove("c3c4");
        // The reference picture has the same marks but no arrows; the blend is later computed from
        // its pixels.
        const QImage plain = Render();
        drawer.m_showArrows = true;
        // The marks are set again so that the arrows are the only difference between the two
        // pictures.
        drawer.m_selectedSquare = Sq("b0");
        drawer.m_lastMoveMark = IccsToMove("c3c4");
        const QImage img = Render();
        drawer.m_selectedSquare = 0;
        drawer.m_lastMoveMark = 0;
        if (qEnvironmentVariableIsSet("KOV_BOARD_DUMP")) // renders to look at
            img.save(qEnvironmentVariable("KOV_BOARD_DUMP") + QStringLiteral("/arrows-%1-%2.png").arg(GetParam()).arg(flipped));
        const int anchor = BoardArrowAnchor(drawer.Geometry());
        // Middle of each shaft, one pixel off the axis.
        for (auto [move, colour] : {std::pair{"h2e2", QColor(255, 0, 0)}, std::pair{"h7e7", QColor(0, 0, 0)}}) {
            const MoveCode m = IccsToMove(move);
            const BoardPoint s = SquareColumnRow(MoveSrc(m), flipped), d = SquareColumnRow(MoveDst(m), flipped);
            // The sum is multiplied before halving, so a middle between two columns is kept. For
            // h2e2 with cell 40 that is (7 + 4) * 40 / 2 = 220, or (1 + 4) * 40 / 2 = 100 when
            // flipped.
            const int x = (s.x + d.x) * drawer.m_cell / 2 + anchor, y = s.y * drawer.m_cell + anchor + 1;
            // Expects the arrow colour mixed with whatever lies beneath, so the check also holds
            // where the shaft crosses a grid line.
            EXPECT_TRUE(Near(Px(img, x, y), HalfBlend(colour, Px(plain, x, y)))) << move << " flipped " << flipped;
        }
        // Outside the arrows nothing changes.
        EXPECT_EQ(Px(img, GridX(4), GridY(4) + drawer.m_cell / 2), Px(plain, GridX(4), GridY(4) + drawer.m_cell / 2));
    }
    // Arrows off: the picture has none.
    drawer.m_showArrows = false;
    drawer.m_flipped = false;
    const QImage off = Render();
    // Compares two ways of having no arrows: a source with the switch off, and the switch on
    // without a source. The lambda clears the source, so it has to run after the first picture is
    // made.
    const QImage none = [&] {
        drawer.m_arrowSource = nullptr;
        drawer.m_showArrows = true;
        return Render();
    }();
    EXPECT_EQ(off, none);
}

// Each case is named after its skin folder; GoogleTest needs these names to be unique and free of
// special characters.
INSTANTIATE_TEST_SUITE_P(Sizes, BoardDrawerTest, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::string(BoardSkin(info.param).folder); });

TEST(BoardDrawer, ZeroLengthEngineMoveDrawsNoArrow)
{
    EnsureApp();
    CBoardState board;
    ASSERT_TRUE(BoardFromFen(board, StartFen));
    CBoardDrawer drawer;
    drawer.m_pBoard = &board;
    drawer.LoadBoardSkin(0);
    drawer.m_arrowWidth = 5;
    const QImage plain = drawer.RenderBoard({292, 318}, Qt::white);
    FakeArrows arrows;
    // Source and destination are the same square, so the arrow would have no direction. The second
    // move stays 0 and draws nothing either.
    arrows.pv[0] = IccsToMove("a0a0");
    drawer.m_arrowSource = &arrows;
    drawer.m_showArrows = true;
    // Whole images are compared, so a single stray pixel anywhere would fail the test.
    EXPECT_EQ(drawer.RenderBoard({292, 318}, Qt::white), plain);
}

TEST(BoardDrawer, NoPositionDrawsNothingNoSkinFillsBackground)
{
    EnsureApp();
    CBoardDrawer drawer;
    const QImage untouched = drawer.RenderBoard({50, 40}, Qt::white);
    // Without a position nothing is painted, so the colour 1, 2, 3 that the image had beforehand
    // must still be there.
    EXPECT_EQ(Px(untouched, 10, 10), qRgb(1, 2, 3));
    CBoardState board;
    ASSERT_TRUE(BoardFromFen(board, StartFen));
    drawer.m_pBoard = &board;
    // There is a position now but no skin, so the given colour has to fill the whole area;
    // opposite corners are probed.
    const QImage filled = drawer.RenderBoard({50, 40}, QColor(10, 20, 30));
    EXPECT_EQ(Px(filled, 0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(Px(filled, 49, 39), qRgb(10, 20, 30));
    // A cell size of 0 is what CBoardView checks to ignore mouse input before a skin is loaded.
    EXPECT_EQ(drawer.m_cell, 0);
}

TEST(BoardDrawer, MissingPieceImagesKeepThePreviousGeometry)
{
    EnsureApp();
    CBoardDrawer drawer;
    drawer.LoadBoardSkin(1);
    ASSERT_EQ(drawer.m_cell, 40);
    SetBoardImageFolder(QStringLiteral("/nonexistent/"));
    drawer.LoadBoardSkin(2);
    // The folder is shared by all tests, so it is put back right after the failed load and before
    // the checks.
    SetBoardImageFolder(QStringLiteral(KOV_BIN_DIR "/"));
    // The medium skin's numbers survive the failed load of the large one, although the board image
    // itself becomes null.
    EXPECT_EQ(drawer.m_cell, 40);
    EXPECT_EQ(drawer.m_origin, 56);
    EXPECT_TRUE(drawer.m_boardImage.isNull());
}

TEST(BoardDrawer, BackgroundTilesRepeatFromTheOrigin)
{
    EnsureApp();
    CBoardState board;
    ASSERT_TRUE(BoardFromFen(board, StartFen));
    CBoardDrawer drawer;
    drawer.m_pBoard = &board;
    drawer.LoadBoardSkin(0);
    drawer.m_backgroundImage = LoadBoardImage(QStringLiteral(KOV_BIN_DIR "/png/bg/bg3.png"));
    ASSERT_FALSE(drawer.m_backgroundImage.isNull());
    const QImage& tile = drawer.m_backgroundImage;
    // Rendered larger than the small board, so that tiles show to its right and below it.
    const QImage img = drawer.RenderBoard({300, 400}, Qt::white);
    // The points lie outside the board. Tiling starts at pixel (0, 0), so with a tile 64 wide x =
    // 295 would show tile column 295 % 64 = 39.
    for (auto [x, y] : {std::pair{295, 20}, std::pair{5, 330}, std::pair{299, 399}, std::pair{150, 365}})
        EXPECT_EQ(Px(img, x, y), Px(tile, x % tile.width(), y % tile.height())) << x << "," << y;
}

TEST(BoardDrawer, ColourKeyMakesOnlyTheKeyTransparent)
{
    EnsureApp();
    QImage img(3, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 0, 255));
    // Differs from the key by one in blue only, which shows that the match is exact and has no
    // tolerance.
    img.setPixel(1, 0, qRgb(255, 0, 254));
    img.setPixel(2, 0, qRgb(0, 0, 0));
    const QImage k = ColourKeyed(img, qRgb(255, 0, 255));
    // Alpha 0 is expected for the exact key colour alone; the near miss and the black pixel must
    // stay fully opaque.
    EXPECT_EQ(qAlpha(k.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(k.pixel(1, 0)), 255);
    EXPECT_EQ(qAlpha(k.pixel(2, 0)), 255);
}

} // namespace
