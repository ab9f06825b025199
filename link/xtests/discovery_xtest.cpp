// Finding the client's board window and reading its position, against
// linkclient on the X display.
#include "link_xtest_support.h"

#include "board.h"
#include "codepage.h"

#include <set>

using lx::CalibratedScheme;
using lx::CLinkClientProcess;
using lx::FenBoard;

namespace {

// A client with red at the bottom showing the start position, and its scheme.
struct Client {
    CLinkClientProcess process;
    LinkScheme scheme{};
    bool Start(const std::string& title, QStringList extra = {}, int sendMode = LINK_SEND_DRAG)
    {
        if (!process.Start(QStringList{"--title", QString::fromStdString(title), "--play", "none"} + extra)) return false;
        scheme = CalibratedScheme(process.info(), title, sendMode);
        return true;
    }
};

class LinkDiscovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        lx::App();
        if (!LinkDisplayAvailable()) GTEST_SKIP() << "no X display";
        SetLinkOwnWindow(0);
    }
    void TearDown() override { SetLinkOwnWindow(0); }
};

TEST_F(LinkDiscovery, BoardInAChildWindowIsFound)
{
    Client c;
    ASSERT_TRUE(c.Start("DiscoveryOne", {"--offset", "30,70", "--pos", "20,10"}));
    LinkWindow top = 0, start = 1, join = 1;
    EXPECT_EQ(FindClientWindow(c.scheme, &top, &start, &join), c.process.info().board);
    EXPECT_EQ(top, c.process.info().top);
    EXPECT_EQ(start, 0u); // no autoJoin: not looked up
    EXPECT_EQ(join, 0u);
    // The outputs are optional.
    EXPECT_EQ(FindClientWindow(c.scheme), c.process.info().board);
    // A wrong offset or a block off the board window finds nothing.
    LinkScheme wrong = c.scheme;
    wrong.boardOffsetX += 1;
    EXPECT_EQ(FindClientWindow(wrong), 0u);
    wrong = c.scheme;
    wrong.boardX = -40; // the probe lands outside the board window
    EXPECT_EQ(FindClientWindow(wrong), 0u);
    wrong = c.scheme;
    wrong.boardX = 2000000000; // no overflow, no wrap in 16-bit coordinates
    wrong.boardOffsetX = 2000000000;
    EXPECT_EQ(FindClientWindow(wrong), 0u);
}

TEST_F(LinkDiscovery, KeywordsAndCandidates)
{
    Client c;
    ASSERT_TRUE(c.Start("Alpha Beta 中国象棋"));
    // Two keywords of one title make one candidate.
    ClientSearch search;
    SplitKeywords("Alpha;Beta", search.keywords);
    for (LinkWindow w : LinkTopLevelWindows()) EnumClientWindowsProc(w, search);
    EXPECT_EQ(std::count(search.candidates.begin(), search.candidates.end(), c.process.info().top), 1);
    EXPECT_EQ(std::set<LinkWindow>(search.candidates.begin(), search.candidates.end()).size(), search.candidates.size());
    // Keywords are GBK, titles UTF-8; case counts.
    struct Case {
        std::string keywords;
        bool found;
    };
    const Case cases[] = {
        {ConvertCodePage("象棋", CP_UTF8, CP_GBK), true},
        {";;nothing;" + ConvertCodePage("中国", CP_UTF8, CP_GBK), true},
        {"alpha", false},
        {"Gamma;Delta", false},
        {"", false},
    };
    for (const Case& k : cases) {
        LinkScheme s = c.scheme;
        SetFieldText(s.titleKeywords, sizeof s.titleKeywords, k.keywords);
        EXPECT_EQ(FindClientWindow(s) != 0, k.found) << k.keywords;
    }
}

TEST_F(LinkDiscovery, OwnWindowNeverMatches)
{
    Client c;
    ASSERT_TRUE(c.Start("DiscoveryOwn"));
    SetLinkOwnWindow(c.process.info().top);
    EXPECT_EQ(FindClientWindow(c.scheme), 0u);
    SetLinkOwnWindow(0);
    EXPECT_EQ(FindClientWindow(c.scheme), c.process.info().board);
}

TEST_F(LinkDiscovery, HiddenOrCoveredClientIsNotFound)
{
    Client c;
    ASSERT_TRUE(c.Start("DiscoveryCover"));
    struct Step {
        const char* command;
        bool found;
    };
    for (const Step s : {Step{"hide", false}, Step{"show", true}, Step{"cover", false}, Step{"uncover", true}}) {
        c.process.Command(s.command);
        // Done, and the client has drawn what it was asked to show again.
        ASSERT_TRUE(c.process.Settled());
        EXPECT_EQ(FindClientWindow(c.scheme) != 0, s.found) << s.command;
    }
}

TEST_F(LinkDiscovery, ButtonsAreFoundWithAutoJoin)
{
    Client c;
    ASSERT_TRUE(c.Start("DiscoveryButtons", {"--buttons"}));
    c.scheme.autoJoin = 1;
    LinkWindow top = 0, start = 0, join = 0;
    ASSERT_NE(FindClientWindow(c.scheme, &top, &start, &join), 0u);
    EXPECT_EQ(start, c.process.info().start);
    EXPECT_EQ(join, c.process.info().join);
    EXPECT_TRUE(LinkWindowViewable(join));
    EXPECT_FALSE(LinkWindowViewable(start));
    EXPECT_EQ(LinkWindowTitle(top), "DiscoveryButtons 空闲");
}

// The position read from the pixels is the client's, in both orientations
// and at two cell sizes.
TEST_F(LinkDiscovery, ReadingMatchesTheClient)
{
    for (const char* cell : {"24", "40"}) {
        SCOPED_TRACE(cell);
        Client c;
        ASSERT_TRUE(c.Start(std::string("Reading") + cell, {"--cell", cell}));
        const LinkWindow board = FindClientWindow(c.scheme);
        ASSERT_NE(board, 0u);
        const char* moves[] = {"h2e2", "h9g7", "h0g2", "i9h9", "e2e6"};
        for (const char* m : moves) c.process.Command(std::string("move ") + m);
        for (const char* bottom : {"red", "black"}) {
            SCOPED_TRACE(bottom);
            c.process.Command(std::string("bottom ") + bottom);
            ASSERT_TRUE(c.process.Sync());
            CBoardState b;
            int flip = -1;
            ASSERT_TRUE(ReadClientPosition(b, c.scheme, board, &flip));
            EXPECT_EQ(flip, std::string(bottom) == "black" ? 1 : 0);
            EXPECT_EQ(FenBoard(BoardToFen(b)), FenBoard(c.process.LastFen()));
            EXPECT_EQ(b.side, flip); // the bottom side is taken to move
        }
        // One pixel off, no piece matches.
        LinkScheme shifted = c.scheme;
        shifted.boardX += 1;
        int cells[90];
        ASSERT_TRUE(ReadScreenBoard(cells, shifted, board));
        EXPECT_EQ(std::count(std::begin(cells), std::end(cells), -1), 90);
    }
}

TEST_F(LinkDiscovery, UnreadableBoards)
{
    Client c;
    ASSERT_TRUE(c.Start("Unreadable"));
    const LinkWindow board = c.process.info().board;
    int cells[90];
    // Blocks past the window's edge: refused before any pixel is asked for.
    LinkScheme s = c.scheme;
    s.cellSize = 1000;
    EXPECT_FALSE(ReadScreenBoard(cells, s, board));
    s = c.scheme;
    s.boardY = 400000;
    EXPECT_FALSE(ReadScreenBoard(cells, s, board));
    // An unmapped board window is an X error: the read fails, nothing leaks.
    const int errors = LinkUnexpectedXErrors();
    c.process.Command("hide");
    ASSERT_TRUE(c.process.Sync());
    EXPECT_FALSE(ReadScreenBoard(cells, c.scheme, board));
    c.process.Command("show");
    ASSERT_TRUE(c.process.Settled());
    EXPECT_TRUE(ReadScreenBoard(cells, c.scheme, board));
    // A window that is gone.
    c.process.Kill();
    ASSERT_TRUE(lx::WaitFor([&] { return !LinkWindowExists(board); }, lx::kPatienceMs));
    EXPECT_FALSE(ReadScreenBoard(cells, c.scheme, board));
    EXPECT_FALSE(LinkWindowExists(board));
    EXPECT_EQ(LinkUnexpectedXErrors(), errors);
}

// The image read of calibration and the block read agree.
TEST_F(LinkDiscovery, ImageAndBlockReadsAgree)
{
    Client c;
    ASSERT_TRUE(c.Start("ImageRead"));
    const LinkScheme& s = c.scheme;
    std::vector<std::uint32_t> strip;
    const LinkRect rect{s.boardX, s.boardY, 8 * s.cellSize + 8, 16};
    ASSERT_TRUE(LinkReadImage(c.process.info().board, rect, strip));
    for (int column = 0; column < 9; ++column) {
        std::uint32_t sig = 0;
        ASSERT_TRUE(ImageBlockSignature(strip.data(), rect.width, rect.height, column * s.cellSize, 0, sig));
        EXPECT_EQ(SignatureToCell(s, sig), PieceLetterIndex("rnbakabnr"[column])) << column;
    }
    // All fourteen pictures differ.
    EXPECT_EQ(std::set<std::uint32_t>(std::begin(s.pieceSignature), std::end(s.pieceSignature)).size(), 14u);
}

} // namespace
