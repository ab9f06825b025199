// Calibrating on linkclient's board from a point on its top-left piece.
#include "link_xtest_support.h"

#include "board.h"

#include <algorithm>
#include <iterator>
#include <set>

using lx::CLinkClientProcess;
using lx::FenBoard;

namespace {

class LinkCalibrate : public ::testing::Test {
protected:
    void SetUp() override
    {
        lx::App();
        if (!LinkDisplayAvailable()) GTEST_SKIP() << "no X display";
        SetLinkOwnWindow(0);
    }

    // A point of the client's board window on the screen.
    static LinkPoint Screen(const CLinkClientProcess::Info& info, int x, int y)
    {
        LinkPoint out{};
        EXPECT_TRUE(LinkTranslatePoint(info.board, LinkRootWindow(), {x, y}, out));
        return out;
    }
};

TEST_F(LinkCalibrate, TopLeftPieceGivesTheClientsGeometry)
{
    struct Case {
        const char* cell;
        const char* bottom;
        const char* offset;
    };
    const Case cases[] = {
        {"24", "red", "0,0"},
        {"40", "black", "30,70"},
        {"33", "red", "50,20"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.cell) + " " + k.bottom + " " + k.offset);
        CLinkClientProcess client;
        ASSERT_TRUE(client.Start({"--title", "Calibrate", "--play", "none", "--cell", k.cell, "--bottom", k.bottom,
                                  "--offset", k.offset, "--pos", "20,20"}));
        const CLinkClientProcess::Info& info = client.info();
        const LinkScheme expected = lx::CalibratedScheme(info, "Calibrate", LINK_SEND_DRAG);
        // The sample block's corner at two places on the rook.
        for (const LinkPoint d : {LinkPoint{-4, -8}, LinkPoint{-3, -6}}) {
            const auto found =
                CalibrateClientBoard(info.board, Screen(info, info.originX + d.x, info.originY + d.y));
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->boardX, info.originX + d.x);
            EXPECT_EQ(found->boardY, info.originY + d.y);
            EXPECT_EQ(found->boardOffsetX, info.offsetX);
            EXPECT_EQ(found->boardOffsetY, info.offsetY);
            EXPECT_EQ(found->cellSize, info.cell);
            EXPECT_EQ(found->top, info.top);
            // Fourteen pictures, all different; the bottom side counts as red.
            EXPECT_EQ(std::set<std::uint32_t>(std::begin(found->pieceSignature), std::end(found->pieceSignature)).size(),
                      14u);
            EXPECT_EQ(FenBoard(BoardToFen(found->board)), FenBoard(StartFen));
            EXPECT_EQ(found->board.side, 0);
            // The stored scheme reads the client.
            LinkScheme scheme = expected;
            ApplyLinkCalibration(*found, scheme);
            if (d.x == -4 && d.y == -8) {
                EXPECT_TRUE(std::equal(std::begin(scheme.pieceSignature), std::end(scheme.pieceSignature),
                                       std::begin(expected.pieceSignature)));
            }
            ASSERT_EQ(FindClientWindow(scheme), info.board);
            client.Command("move h2e2");
            ASSERT_TRUE(client.Sync());
            CBoardState read;
            int flip = -1;
            ASSERT_TRUE(ReadClientPosition(read, scheme, info.board, &flip));
            EXPECT_EQ(flip, 0); // the side at the bottom at calibration time reads as red
            CBoardState start;
            BoardFromFen(start, StartFen);
            EXPECT_NE(read.keyNoSide, start.keyNoSide);
            client.Command("new");
            ASSERT_TRUE(client.Sync());
        }
    }
}

// The finder dropped at a grid of points over the top-left rook: a drop is
// taken exactly when its sample block lies wholly on the piece's picture,
// and every drop taken reads every piece wherever it stands (scattered
// positions and a game of 30 plies). A block that reaches past the picture
// would read the board's lines around a piece with it: 4 pixels left of the
// centre at cell 30 it takes the line below the top row's pieces, and a
// knight off the bottom row no longer reads. Cell 56 has pieces larger than
// the block, as real clients do.
TEST_F(LinkCalibrate, EveryDropOverTheRookIsRefusedOrReadsEveryPosition)
{
    const lx::DropGrid cases[] = {
        {30, 3, {{-4, 0}, {-4, -8}}},
        {40, 4, {{0, 6}, {-4, -8}}},
        {56, 6, {{-4, -8}}},
    };
    for (const lx::DropGrid& k : cases) {
        SCOPED_TRACE("cell " + std::to_string(k.cell));
        CLinkClientProcess client;
        ASSERT_TRUE(client.Start({"--title", "CalibrateGrid", "--play", "none", "--cell", QString::number(k.cell),
                                  "--pos", "20,20"}));
        const CLinkClientProcess::Info& info = client.info();
        std::vector<LinkScheme> taken;
        std::vector<LinkPoint> takenAt;
        for (const LinkPoint d : k.Drops()) {
            SCOPED_TRACE(std::to_string(d.x) + "," + std::to_string(d.y));
            const auto found = CalibrateClientBoard(info.board, Screen(info, info.originX + d.x, info.originY + d.y));
            EXPECT_EQ(found.has_value(), lx::BlockOnLinkclientPiece(k.cell, d.x, d.y));
            if (!found) continue;
            EXPECT_EQ(found->cellSize, k.cell);
            EXPECT_EQ(FenBoard(BoardToFen(found->board)), FenBoard(StartFen));
            LinkScheme s = lx::CalibratedScheme(info, "CalibrateGrid", LINK_SEND_DRAG);
            ApplyLinkCalibration(*found, s);
            taken.push_back(s);
            takenAt.push_back(d);
        }
        EXPECT_GE(taken.size(), 4u);
        const std::vector<std::string> misread = lx::MisreadPositions(client, taken);
        for (std::size_t i = 0; i < taken.size(); ++i)
            EXPECT_EQ(misread[i], "") << "drop " << takenAt[i].x << "," << takenAt[i].y;
    }
}

TEST_F(LinkCalibrate, PointsThatGiveNoCalibration)
{
    CLinkClientProcess client;
    ASSERT_TRUE(client.Start({"--title", "CalibrateMiss", "--play", "none", "--cell", "30", "--pos", "10,10"}));
    const CLinkClientProcess::Info& info = client.info();
    const int c = info.cell;
    struct Case {
        const char* name;
        LinkWindow window;
        LinkPoint screen;
    };
    LinkPoint topOrigin{};
    ASSERT_TRUE(LinkTranslatePoint(info.top, LinkRootWindow(), {4, 4}, topOrigin));
    const Case cases[] = {
        {"empty point", info.board, Screen(info, info.originX + 4 * c - 4, info.originY + 4 * c - 8)},
        {"river", info.board, Screen(info, info.originX + c / 2, info.originY + 9 * c / 2)},
        {"knight", info.board, Screen(info, info.originX + c - 4, info.originY - 8)},
        {"bottom rook", info.board, Screen(info, info.originX - 4, info.originY + 9 * c - 8)},
        {"top-level margin", info.top, topOrigin},
        {"right edge", info.board, Screen(info, 10 * c - 100, info.originY)},
        {"below the board", info.board, Screen(info, info.originX, 11 * c - 4)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_FALSE(CalibrateClientBoard(k.window, k.screen).has_value());
    }
    EXPECT_FALSE(CalibrateClientBoard(0, {0, 0}).has_value());
}

// Rooks 128 pixels apart are closer than the first distance looked at; at
// cell 18 the pieces (16 pixels across) are no taller than the 8 x 16 block,
// whose corners then lie off them; at cell 20 the block fits.
TEST_F(LinkCalibrate, TheSmallestCellsCannotBeCalibrated)
{
    struct Case {
        const char* cell;
        bool calibrates;
    };
    for (const Case k : {Case{"16", false}, Case{"18", false}, Case{"20", true}}) {
        SCOPED_TRACE(k.cell);
        CLinkClientProcess client;
        ASSERT_TRUE(client.Start({"--title", "CalibrateSmall", "--play", "none", "--cell", k.cell, "--offset", "0,0"}));
        const CLinkClientProcess::Info& info = client.info();
        const auto found = CalibrateClientBoard(info.board, Screen(info, info.originX - 4, info.originY - 8));
        EXPECT_EQ(found.has_value(), k.calibrates);
    }
}

} // namespace
