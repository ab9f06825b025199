// The link-scheme manager's finder drag in this process, against linkclient
// on the X display: the calibration it stores, the preview, keywords, and a
// failed drag that must leave a calibrated scheme as it was.
#include "xtest_support.h"

#include "link_xtest_support.h"

#include "board.h"
#include "board_drawer.h"
#include "codepage.h"
#include "link_scheme_dlg.h"
#include "program_folder.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

using lx::CLinkClientProcess;
using lx::FenBoard;

namespace {

class LinkSchemeXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xtest::XApp();
        if (!LinkDisplayAvailable()) GTEST_SKIP() << "no X display";
        SetLinkOwnWindow(0);
        SetBoardImageFolder(QStringLiteral(KOV_BIN_DIR "/"));
        ASSERT_TRUE(m_dir.isValid());
        SetProgramFolder(m_dir.path().toStdString() + "/");
        InitLinkSchemeTable();
        SetFieldText(g_linkSchemes.schemes[0].name, sizeof g_linkSchemes.schemes[0].name, "client");
        g_linkSchemes.count = 1;
    }
    void TearDown() override
    {
        InitLinkSchemeTable();
        SetProgramFolder("");
    }

    // The dialog shown away from the clients (there is no window manager).
    static void Show(CLinkSchemeDlg& dlg)
    {
        dlg.move(1000, 40);
        dlg.show();
        lx::WaitFor([&] { return dlg.windowHandle() && dlg.windowHandle()->isExposed(); }, lx::kPatienceMs);
    }

    static void Send(CLinkSchemeDlg& dlg, QEvent::Type type, const QPointF& global, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, dlg.mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &e);
    }
    // A finder drag over screen points; a point may be nudged on each step.
    static void Drag(CLinkSchemeDlg& dlg, const std::vector<LinkPoint>& points)
    {
        Send(dlg, QEvent::MouseButtonPress, dlg.mapToGlobal(QPointF(dlg.m_finderRect.center())), Qt::LeftButton);
        ASSERT_TRUE(dlg.Dragging());
        for (const LinkPoint p : points) Send(dlg, QEvent::MouseMove, QPointF(p.x, p.y), Qt::LeftButton);
        const LinkPoint last = points.empty() ? LinkPoint{0, 0} : points.back();
        Send(dlg, QEvent::MouseButtonRelease, QPointF(last.x, last.y), Qt::NoButton);
        EXPECT_FALSE(dlg.Dragging());
    }

    // A point of the client's board window on the screen.
    static LinkPoint Screen(const CLinkClientProcess::Info& info, int x, int y)
    {
        LinkPoint out{};
        EXPECT_TRUE(LinkTranslatePoint(info.board, LinkRootWindow(), {x, y}, out));
        return out;
    }
    static LinkPoint Rook(const CLinkClientProcess::Info& info) { return Screen(info, info.originX - 4, info.originY - 8); }
    static LinkPoint TopMargin(const CLinkClientProcess::Info& info)
    {
        LinkPoint out{};
        EXPECT_TRUE(LinkTranslatePoint(info.top, LinkRootWindow(), {3, 3}, out));
        return out;
    }

    QTemporaryDir m_dir;
};

TEST_F(LinkSchemeXTest, DragOntoTheTopLeftPieceCalibrates)
{
    struct Case {
        const char* cell;
        const char* bottom;
        const char* offset;
    };
    // The title ends in a character GBK lacks: the keyword stops before it.
    const std::string title = "象棋 Client ✓ end";
    const std::string keyword = ConvertCodePage("象棋 Client ", CP_UTF8, CP_GBK);
    for (const Case& k : {Case{"30", "red", "0,0"}, Case{"40", "black", "30,70"}}) {
        SCOPED_TRACE(std::string(k.cell) + " " + k.bottom);
        InitLinkSchemeTable();
        g_linkSchemes.count = 1;
        CLinkClientProcess client;
        ASSERT_TRUE(client.Start({"--title", QString::fromStdString(title), "--play", "none", "--cell", k.cell,
                                  "--bottom", k.bottom, "--offset", k.offset, "--pos", "20,20"}));
        const CLinkClientProcess::Info& info = client.info();
        CLinkSchemeDlg dlg;
        Show(dlg);
        ASSERT_EQ(dlg.m_currentIndex, 0);
        const QPointF own = dlg.mapToGlobal(QPointF(5, 5));
        // Over the dialog itself, over the client's frame, then onto the rook.
        Drag(dlg, {{int(own.x()), int(own.y())}, TopMargin(info), Rook(info)});
        // The keyword edit took the client's title on the way.
        EXPECT_EQ(dlg.m_keywordEdit->text(), FromCodePage(keyword, CP_GBK));
        const LinkScheme& s = dlg.m_workingScheme;
        EXPECT_EQ(s.boardX, info.originX - 4);
        EXPECT_EQ(s.boardY, info.originY - 8);
        EXPECT_EQ(s.boardOffsetX, info.offsetX);
        EXPECT_EQ(s.boardOffsetY, info.offsetY);
        EXPECT_EQ(s.cellSize, info.cell);
        EXPECT_EQ(std::string(LinkSchemeKeywords(s)), keyword);
        const LinkScheme expected = lx::CalibratedScheme(info, keyword, 0);
        EXPECT_TRUE(std::equal(std::begin(s.pieceSignature), std::end(s.pieceSignature), std::begin(expected.pieceSignature)));
        EXPECT_EQ(std::set<std::uint32_t>(std::begin(s.pieceSignature), std::end(s.pieceSignature)).size(), 14u);
        // The preview reads the client: the start position, the bottom side as red.
        EXPECT_EQ(FenBoard(BoardToFen(dlg.m_preview->m_board)), FenBoard(StartFen));
        EXPECT_FALSE(dlg.m_preview->m_flipped);
        EXPECT_EQ(dlg.m_dirty, 1);
        dlg.reject();

        // Stored in connect.bin, and it reads the client.
        LinkSchemeTable stored;
        ASSERT_TRUE(ReadLinkSchemeFile(LinkSchemeFilePath(), stored));
        ASSERT_EQ(stored.count, 1);
        EXPECT_EQ(std::memcmp(&stored.schemes[0], &s, sizeof s), 0);
        const LinkWindow board = FindClientWindow(stored.schemes[0]);
        ASSERT_EQ(board, info.board);
        client.Command("move h2e2");
        ASSERT_TRUE(client.Sync());
        CBoardState read;
        int flip = -1;
        ASSERT_TRUE(ReadClientPosition(read, stored.schemes[0], board, &flip));
        EXPECT_EQ(flip, 0);
        EXPECT_NE(FenBoard(BoardToFen(read)), FenBoard(StartFen));
    }
}

// The finder dropped at a grid of points over the client's top-left rook,
// at cell 30 and 40. The dialog takes a drop exactly when its sample block
// lies wholly on the piece's picture: the preview shows the start position
// and connect.bin holds the calibration. Any other drop (4 pixels left of
// the centre at cell 30, 6 below it at cell 40, whose blocks reach the line
// below the top row's pieces) is refused as a failed calibration is: the
// preview stays empty and nothing of a calibration is stored. Every scheme
// taken reads every position of scattered games and of a game of 30 plies,
// and those of the highest and the lowest block taken follow a whole linked
// game to its end or 30 plies.
TEST_F(LinkSchemeXTest, EveryDropTheDialogTakesFollowsTheGame)
{
    const lx::DropGrid cases[] = {{30, 3, {{-4, 0}, {-4, -8}}}, {40, 4, {{0, 6}, {-4, -8}}}};
    CBoardState empty;
    BoardClear(empty);
    for (const lx::DropGrid& k : cases) {
        SCOPED_TRACE("cell " + std::to_string(k.cell));
        CLinkClientProcess client;
        ASSERT_TRUE(client.Start({"--title", "GridClient", "--play", "none", "--cell", QString::number(k.cell), "--pos",
                                  "20,20", "--think", "20", "--seed", "9"}));
        const CLinkClientProcess::Info& info = client.info();
        std::vector<LinkScheme> taken;
        std::vector<LinkPoint> takenAt;
        for (const LinkPoint d : k.Drops()) {
            SCOPED_TRACE(std::to_string(d.x) + "," + std::to_string(d.y));
            const bool onPiece = lx::BlockOnLinkclientPiece(k.cell, d.x, d.y);
            InitLinkSchemeTable();
            SetFieldText(g_linkSchemes.schemes[0].name, sizeof g_linkSchemes.schemes[0].name, "client");
            g_linkSchemes.count = 1;
            {
                CLinkSchemeDlg dlg;
                Show(dlg);
                Drag(dlg, {Screen(info, info.originX + d.x, info.originY + d.y)});
                EXPECT_EQ(dlg.m_calibrated != 0, onPiece);
                EXPECT_EQ(FenBoard(BoardToFen(dlg.m_preview->m_board)),
                          FenBoard(onPiece ? std::string(StartFen) : BoardToFen(empty)));
                dlg.reject();
            }
            LinkSchemeTable stored;
            ASSERT_TRUE(ReadLinkSchemeFile(LinkSchemeFilePath(), stored));
            ASSERT_EQ(stored.count, 1);
            const LinkScheme& s = stored.schemes[0];
            if (!onPiece) {
                EXPECT_EQ(s.cellSize, 0);
                EXPECT_EQ(std::count(std::begin(s.pieceSignature), std::end(s.pieceSignature), 0u), 14);
                continue;
            }
            EXPECT_EQ(s.cellSize, k.cell);
            EXPECT_EQ(s.boardX, info.originX + d.x);
            EXPECT_EQ(s.boardY, info.originY + d.y);
            taken.push_back(s);
            takenAt.push_back(d);
        }
        ASSERT_GE(taken.size(), 4u);
        const std::vector<std::string> misread = lx::MisreadPositions(client, taken);
        for (std::size_t i = 0; i < taken.size(); ++i)
            EXPECT_EQ(misread[i], "") << "drop " << takenAt[i].x << "," << takenAt[i].y;

        // Linked games with the highest and the lowest block taken.
        const auto [highest, lowest] = std::minmax_element(
            takenAt.begin(), takenAt.end(), [](const LinkPoint& a, const LinkPoint& b) { return a.y < b.y; });
        for (const auto at : {highest, lowest}) {
            SCOPED_TRACE("linked game, drop " + std::to_string(at->x) + "," + std::to_string(at->y));
            InitLinkSchemeTable();
            g_linkSchemes.schemes[0] = taken[static_cast<std::size_t>(at - takenAt.begin())];
            g_linkSchemes.count = 1;
            client.Command("play none");
            client.Command("new");
            ASSERT_TRUE(client.Sync());
            const std::size_t before = client.Moves().size();
            lx::CLinkedPlayer linked;
            lx::CPlayer& player = linked.player;
            CConnector& link = linked.link;
            ASSERT_TRUE(link.StartLink(-1));
            ASSERT_EQ(player.Count(WM_LINK_GAME_START), 1);
            client.Command("play black");
            const auto plies = [&] { return client.Moves().size() - before; };
            const bool done = lx::WaitFor([&] { return plies() >= 30 || client.Count("over") > 0; }, lx::kPatienceMs);
            ASSERT_TRUE(done) << "the link stopped following after " << plies() << " plies";
            const std::size_t played = plies();
            ASSERT_TRUE(lx::WaitFor([&] { return player.moves.size() >= played; }, lx::kPatienceMs));
            const std::vector<std::string> record = client.Moves();
            ASSERT_GE(record.size(), before + played);
            EXPECT_EQ(std::vector<std::string>(player.moves.begin(), player.moves.begin() + static_cast<long>(played)),
                      std::vector<std::string>(record.begin() + static_cast<long>(before),
                                               record.begin() + static_cast<long>(before + played)));
            EXPECT_EQ(player.Count(WM_LINK_LOST), 0);
            link.StopLink();
        }
        client.Command("play none");
    }
}

// Every move of a drag calibrates; one that ends over an empty point or
// another window must not spoil the calibration made before.
TEST_F(LinkSchemeXTest, AFailedDragKeepsTheCalibration)
{
    CLinkClientProcess client, other;
    ASSERT_TRUE(client.Start({"--title", "KeepClient", "--play", "none", "--cell", "36", "--pos", "20,20"}));
    ASSERT_TRUE(other.Start({"--title", "OtherClient", "--play", "none", "--cell", "24", "--pos", "520,500"}));
    const CLinkClientProcess::Info& info = client.info();
    const int c = info.cell;
    CLinkSchemeDlg dlg;
    Show(dlg);
    Drag(dlg, {Rook(info)});
    ASSERT_EQ(dlg.m_workingScheme.cellSize, c);
    const LinkScheme good = dlg.m_workingScheme;

    struct Case {
        const char* name;
        std::vector<LinkPoint> path;
    };
    const Case cases[] = {
        {"empty point", {Rook(info), Screen(info, info.originX + 4 * c - 4, info.originY + 4 * c - 8)}},
        {"river", {Screen(info, info.originX + c / 2, info.originY + 9 * c / 2)}},
        {"other client's margin", {Rook(info), TopMargin(other.info())}},
        {"other client's empty point",
         {Screen(other.info(), other.info().originX + 2 * other.info().cell, other.info().originY + 5 * other.info().cell)}},
        {"client's margin", {TopMargin(info)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Drag(dlg, k.path);
        EXPECT_EQ(std::memcmp(&dlg.m_workingScheme, &good, sizeof good), 0);
        EXPECT_EQ(g_linkSchemes.schemes[0].cellSize, c);
        // The preview reads the client with the kept calibration.
        EXPECT_EQ(FenBoard(BoardToFen(dlg.m_preview->m_board)), FenBoard(StartFen));
    }
    dlg.reject();
    EXPECT_EQ(std::memcmp(&g_linkSchemes.schemes[0], &good, sizeof good), 0);
}

TEST_F(LinkSchemeXTest, TypedKeywordsSurviveADrag)
{
    CLinkClientProcess client;
    ASSERT_TRUE(client.Start({"--title", "KeywordClient", "--play", "none", "--cell", "30", "--pos", "20,20"}));
    const CLinkClientProcess::Info& info = client.info();
    CLinkSchemeDlg dlg;
    Show(dlg);
    dlg.m_keywordEdit->setText(QStringLiteral("Keyword;客户"));
    Drag(dlg, {TopMargin(info), Rook(info)});
    EXPECT_EQ(dlg.m_workingScheme.cellSize, info.cell);
    EXPECT_EQ(std::string(LinkSchemeKeywords(dlg.m_workingScheme)), ConvertCodePage("Keyword;客户", CP_UTF8, CP_GBK));
    EXPECT_EQ(dlg.m_keywordEdit->text(), QStringLiteral("Keyword;客户"));
    // "Keyword" is in the client's title: the preview finds it.
    EXPECT_EQ(FenBoard(BoardToFen(dlg.m_preview->m_board)), FenBoard(StartFen));
    dlg.reject();
}

// The real pointer through xdotool: the press on the finder grabs the mouse,
// the grab follows the pointer onto the client, and a release or Esc ends it.
TEST_F(LinkSchemeXTest, ARealPointerDragCalibrates)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool missing";
    CLinkClientProcess client;
    ASSERT_TRUE(client.Start({"--title", "PointerClient", "--play", "none", "--cell", "34", "--pos", "20,20"}));
    const CLinkClientProcess::Info& info = client.info();
    for (const char* end : {"mouseup", "Escape"}) {
        SCOPED_TRACE(end);
        InitLinkSchemeTable();
        g_linkSchemes.count = 1;
        CLinkSchemeDlg dlg;
        Show(dlg);
        const QPoint finder = dlg.mapToGlobal(dlg.m_finderRect.center());
        const LinkPoint rook = Rook(info);
        // xdotool runs while this event loop goes on; true when it ended well.
        const auto xdo = [](const QStringList& args) {
            QProcess p;
            p.start(QStringLiteral("xdotool"), args);
            return lx::WaitFor([&] { return p.state() == QProcess::NotRunning; }, lx::kPatienceMs) && p.exitCode() == 0;
        };
        ASSERT_TRUE(xdo({"mousemove", "--sync", QString::number(finder.x()), QString::number(finder.y()), "mousedown", "1"}));
        // The pointer leaves the dialog only once the press has grabbed it.
        ASSERT_TRUE(lx::WaitFor([&] { return dlg.Dragging() && QWidget::mouseGrabber() == &dlg; }, lx::kPatienceMs)) << "no grab";
        ASSERT_TRUE(xdo({"mousemove", "--sync", QString::number(rook.x + 1), QString::number(rook.y + 1),
                         "mousemove", "--sync", QString::number(rook.x), QString::number(rook.y)}));
        EXPECT_TRUE(lx::WaitFor([&] { return dlg.m_calibrated != 0; }, lx::kPatienceMs)) << "not calibrated over the client";
        if (std::string(end) == "Escape") {
            ASSERT_TRUE(xdo({"key", "Escape"}));
            EXPECT_TRUE(lx::WaitFor([&] { return !dlg.Dragging(); }, lx::kPatienceMs)) << "Esc did not end the drag";
        }
        ASSERT_TRUE(xdo({"mouseup", "1"}));
        EXPECT_TRUE(lx::WaitFor([&] { return !dlg.Dragging() && QWidget::mouseGrabber() == nullptr; }, lx::kPatienceMs));
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_EQ(dlg.m_workingScheme.cellSize, info.cell);
        EXPECT_EQ(dlg.m_workingScheme.boardX, info.originX - 4);
        EXPECT_EQ(dlg.m_workingScheme.boardY, info.originY - 8);
        EXPECT_EQ(FenBoard(BoardToFen(dlg.m_preview->m_board)), FenBoard(StartFen));
        // Esc ended the drag, not the dialog.
        EXPECT_TRUE(dlg.isVisible());
        dlg.reject();
    }
}

TEST_F(LinkSchemeXTest, CellSixteenCannotBeCalibrated)
{
    CLinkClientProcess client;
    ASSERT_TRUE(client.Start({"--title", "SmallClient", "--play", "none", "--cell", "16", "--pos", "20,20"}));
    CLinkSchemeDlg dlg;
    Show(dlg);
    Drag(dlg, {Rook(client.info())});
    EXPECT_EQ(dlg.m_workingScheme.cellSize, 0);
    EXPECT_EQ(dlg.m_calibrated, 0);
    CBoardState empty;
    BoardClear(empty);
    EXPECT_EQ(FenBoard(BoardToFen(dlg.m_preview->m_board)), FenBoard(BoardToFen(empty)));
    dlg.reject();
}

} // namespace
