// The board link from end to end: build/bin/kovelmora in a scratch program
// folder with linkclient beside it, driven with xdotool as a user would,
// with no window manager and under a reparenting one (openbox).
// The scheme is calibrated in "Manage Schemes" with the finder (found on the
// screen by its icon), the link is started from the Link menu, the program
// plays red against the client's seeded black, and the game of the client
// and LastGame.pgn agree. A window under the parked pointer gets no click.
// Leaves link_e2e_*.png in the test folder.
#include "xtest_support.h"

#include "link_xtest_support.h"

#include "game_header.h"
#include "link_scheme_dlg.h"

#include <QImage>
#include <QProcess>

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>

namespace {

using lx::CLinkClientProcess;
using xtest::Keys;
using xtest::Pump;
using xtest::Screen;
using xtest::WaitUntil;
using xtest::WindowNamed;
using xtest::WindowRect;
using xtest::Xdo;
using xtest::XdoOutput;

const QString kManagerTitle = QStringLiteral("Link Schemes");
const char kClientTitle[] = "LinkE2EClient";

// Where the finder icon shows inside rect of the screen: its opaque pixels
// all match. Null when it is not there.
std::optional<QPoint> FindIcon(const QImage& screen, const QRect& rect, const QImage& icon)
{
    std::vector<QPoint> solid;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (qAlpha(icon.pixel(x, y)) == 255) solid.push_back({x, y});
    if (solid.empty()) return std::nullopt;
    const QRect area = rect.intersected(screen.rect());
    for (int y = area.top(); y + icon.height() <= area.bottom() + 1; ++y)
        for (int x = area.left(); x + icon.width() <= area.right() + 1; ++x) {
            bool all = true;
            for (const QPoint& p : solid)
                if ((screen.pixel(x + p.x(), y + p.y()) & 0xFFFFFF) != (icon.pixel(p) & 0xFFFFFF)) {
                    all = false;
                    break;
                }
            if (all) return QPoint(x, y);
        }
    return std::nullopt;
}

// The moves of LastGame.pgn (ICCS, lower case).
std::vector<std::string> SavedMoves(const std::string& path)
{
    CGameHeader header;
    if (!ReadPgnFile(header, path)) return {};
    const std::size_t at = header.gameText.find(" moves ");
    if (at == std::string::npos) return {};
    std::istringstream in(header.gameText.substr(at + 7));
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// The parameter names the window manager: "none" or "openbox".
class LinkProgramOnScreen : public xtest::ProgramOnScreen, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        xtest::ProgramOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!LinkDisplayAvailable()) GTEST_SKIP() << "no X display for the link";
        SetLinkOwnWindow(0);
        m_report = folder.filePath(QStringLiteral("ui.txt")).toStdString();
        extraEnv.insert(QStringLiteral("KOVELMORA_UI_REPORT"), QString::fromStdString(m_report));
        if (std::string(GetParam()) == "openbox") {
            ASSERT_TRUE(m_wm.Start()) << m_wm.Failure();
        }
    }
    void TearDown() override
    {
        xtest::ProgramOnScreen::TearDown();
        m_wm.Stop();
    }
    QString Shot(const char* name) const
    {
        return QStringLiteral(KOV_TEST_DIR "/link_e2e_%1_%2.png").arg(QLatin1String(GetParam()), QLatin1String(name));
    }
    std::string Path(const char* name) const { return folder.filePath(QString::fromLatin1(name)).toStdString(); }
    // The main window, the first of its class (its dialogs share the class).
    QString Frame()
    {
        if (m_frame.isEmpty())
            m_frame = XdoOutput({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("KovelmoraMainWndClass")})
                          .split(QLatin1Char('\n'))
                          .value(0);
        return m_frame;
    }
    bool FrameVisible() { return LinkWindowViewable(static_cast<LinkWindow>(Frame().toULong())); }
    // Whether the program's report says its board link has stopped.
    bool LinkStopped() const { return xtest::ReadAll(m_report).find("\nlink=0\n") != std::string::npos; }
    // An item of the Link menu by its place among the enabled items (0 the
    // first; "Disconnect" is disabled while no link runs).
    bool LinkMenu(int item)
    {
        const std::set<QString> windows = xtest::WindowsOf(proc.processId());
        if (!Keys(Frame(), {QStringLiteral("alt+l")})) return false;
        // The item chosen once the menu is up to take the keys.
        if (xtest::WaitForNewWindow(proc.processId(), windows).isEmpty()) return false;
        QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120")};
        for (int i = 0; i < item; ++i) keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        return Xdo(keys);
    }
    static LinkPoint Rook(const CLinkClientProcess::Info& info)
    {
        LinkPoint out{};
        EXPECT_TRUE(LinkTranslatePoint(info.board, LinkRootWindow(), {info.originX - 4, info.originY - 8}, out));
        return out;
    }
    static QString N(int v) { return QString::number(v); }

    QString m_frame;
    std::string m_report;
    lx::CWindowManager m_wm;
};

TEST_P(LinkProgramOnScreen, CalibratedInTheManagerThenPlayedThroughTheLink)
{
    WriteSettings(1, 0); // the engine answers at depth 3
    const QStringList clientArgs{"--title", kClientTitle, "--cell",  "30",  "--bottom", "red", "--play",
                                 "black",   "--seed",     "5",       "--think", "50", "--pos",    "1275,300"};
    CLinkClientProcess client;
    ASSERT_TRUE(client.Start(clientArgs));
    const auto at = Start(1);
    ASSERT_TRUE(at.has_value()) << "board not found on the screen";
    shot.save(Shot("start"));
    ASSERT_TRUE(FrameVisible());
    ASSERT_FALSE(std::filesystem::exists(Path("connect.bin")));
    if (std::string(GetParam()) == "openbox") {
        // The window manager shows the program maximised, over the client:
        // the user double-clicks its title bar and makes it smaller.
        LinkPoint client{};
        ASSERT_TRUE(LinkTranslatePoint(static_cast<LinkWindow>(Frame().toULong()), LinkRootWindow(), {0, 0}, client));
        ASSERT_GT(client.y, 0) << "no title bar";
        const QRect maximised = WindowRect(Frame());
        ASSERT_TRUE(Xdo({"mousemove", "--sync", N(600), N(client.y / 2), "click", "--repeat", "2", "--delay", "80", "1"}));
        ASSERT_TRUE(WaitUntil([&] { return WindowRect(Frame()) != maximised; })) << "the double-click did not restore it";
        ASSERT_TRUE(Xdo({"windowsize", "--sync", Frame(), "1230", "940", "windowmove", "--sync", Frame(), "0", "0"}));
        ASSERT_TRUE(WaitUntil([&] { return WindowRect(Frame()).size() == QSize(1230, 940); }));
        shot = xtest::SettledScreen();
        shot.save(Shot("placed"));
    }

    // "Manage Schemes", the Link menu's last item; the main window hides.
    ASSERT_TRUE(LinkMenu(7));
    ASSERT_TRUE(WaitUntil([&] { return !WindowNamed(kManagerTitle).isEmpty(); })) << "no manager";
    const QString dialog = WindowNamed(kManagerTitle);
    EXPECT_FALSE(FrameVisible());
    // No window manager: the user moves the dialog off the client.
    Xdo({QStringLiteral("windowmove"), QStringLiteral("--sync"), dialog, QStringLiteral("0"), QStringLiteral("0")});
    // Add, select the new row (the list's current row on focus), and "拖放"
    // (the combo's last item, behind the two buttons).
    ASSERT_TRUE(Keys(dialog, {"Tab", "space", "shift+Tab", "space", "Tab", "Tab", "Tab", "End"}));

    // The finder by its icon, dragged onto the client's top-left rook.
    const QImage icon = QImage(QStringLiteral(KOV_BIN_DIR "/res/%1.png").arg(kFinderIconId)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(icon.isNull());
    std::optional<QPoint> finder;
    ASSERT_TRUE(WaitUntil([&] {
        shot = Screen();
        finder = FindIcon(shot, WindowRect(dialog), icon);
        return finder.has_value();
    })) << "no finder icon";
    const QPoint from = *finder + QPoint(icon.width() / 2, icon.height() / 2);
    const LinkPoint rook = Rook(client.info());
    // Pressed on the finder, then over the client's rook until the dialog
    // shows what it found there (its keyword field and preview change):
    // moves that come before the press has grabbed the pointer go to the
    // client, so they are made again until the dialog takes one.
    const QRect dialogRect = WindowRect(dialog);
    const QImage pressed = xtest::SettledScreen();
    ASSERT_TRUE(Xdo({"mousemove", "--sync", N(from.x()), N(from.y()), "mousedown", "1"}));
    bool found = false;
    QElapsedTimer dragging;
    dragging.start();
    for (int i = 0; !found && dragging.elapsed() < xtest::kPatienceMs; ++i) {
        ASSERT_TRUE(Xdo({"mousemove", "--sync", N(rook.x + 2 - i % 2), N(rook.y + 2 - i % 2)}));
        const QImage now = xtest::ScreenChangedIn(pressed, dialogRect, 500);
        found = now.copy(dialogRect) != pressed.copy(dialogRect);
    }
    EXPECT_TRUE(found) << "the dialog did not follow the finder onto the client";
    ASSERT_TRUE(Xdo({"mousemove", "--sync", N(rook.x), N(rook.y), "mouseup", "1"}));
    xtest::SettledScreen().save(Shot("manager"));
    ASSERT_TRUE(Keys(dialog, {"Escape"}));
    ASSERT_TRUE(WaitUntil([&] { return WindowNamed(kManagerTitle).isEmpty(); })) << "the manager did not close";
    ASSERT_TRUE(WaitUntil([&] { return FrameVisible(); })) << "the main window did not come back";

    // connect.bin: one scheme with the client's geometry.
    LinkSchemeTable table;
    ASSERT_TRUE(ReadLinkSchemeFile(Path("connect.bin"), table));
    ASSERT_EQ(table.count, 1);
    const LinkScheme& s = table.schemes[0];
    EXPECT_EQ(s.cellSize, client.info().cell);
    EXPECT_EQ(s.sendMode, LINK_SEND_DRAG);
    EXPECT_EQ(std::string(LinkSchemeKeywords(s)), kClientTitle);
    EXPECT_EQ(std::set<std::uint32_t>(std::begin(s.pieceSignature), std::end(s.pieceSignature)).size(), 14u);

    // "Link, Red First" with the pointer parked over another window; the
    // program plays red, 40 plies or to the end of the game.
    CLinkClientProcess logger;
    ASSERT_TRUE(logger.StartLogger(1280, 760, 300, 200));
    lx::ParkPointer(1430, 860);
    LinkPoint parked{};
    ASSERT_TRUE(LinkPointerPosition(parked));
    ASSERT_TRUE(LinkMenu(2));
    const bool played = WaitUntil([&] { return client.Moves().size() >= 40 || client.Count("over") > 0; }, 240000);
    Screen().save(Shot("end"));
    ASSERT_TRUE(played) << "plies played: " << client.Moves().size();
    const std::size_t plies = std::min<std::size_t>(client.Moves().size(), 40);
    ASSERT_TRUE(logger.Sync());
    EXPECT_EQ(logger.Count("logged"), 0u) << "a click of the link landed outside the client";
    ASSERT_TRUE(WaitUntil([&] { return SavedMoves(Path("LastGame.pgn")).size() >= plies; }));
    const std::vector<std::string> record = client.Moves();
    const std::vector<std::string> saved = SavedMoves(Path("LastGame.pgn"));
    EXPECT_TRUE(std::equal(record.begin(), record.begin() + plies, saved.begin()));
    // Red's moves reached the client as clicks.
    std::size_t ply = 0;
    for (const std::string& l : client.Lines())
        if (l.rfind("move ", 0) == 0 && ply < plies) {
            EXPECT_EQ(l.substr(l.rfind(' ') + 1), ply % 2 == 0 ? "click" : "self") << l;
            ++ply;
        }

    // Closing the client ends the link; the program runs on and a new
    // client gets no moves until the link starts again, here by Ctrl+A.
    client.Kill();
    ASSERT_TRUE(WaitUntil([&] { return LinkStopped(); })) << "the link ran on without its client";
    LinkPoint pointer{};
    ASSERT_TRUE(LinkPointerPosition(pointer));
    EXPECT_EQ(pointer.x, parked.x);
    EXPECT_EQ(pointer.y, parked.y);
    EXPECT_EQ(proc.state(), QProcess::Running);
    CLinkClientProcess again;
    ASSERT_TRUE(again.Start(clientArgs));
    // A quiet spell longer than the auto-connect period (2 s): nothing starts
    // the link by itself while auto-connect is off.
    Pump(3000);
    EXPECT_EQ(again.Moves().size(), 0u);
    EXPECT_TRUE(LinkStopped());
    ASSERT_TRUE(Keys(Frame(), {"ctrl+a"}));
    EXPECT_TRUE(WaitUntil([&] { return again.Moves().size() >= 4; }, 60000)) << "auto-connect did not play";
    for (const std::string& l : again.Lines())
        if (l.rfind("move ", 0) == 0) {
            EXPECT_EQ(l.substr(l.rfind(' ') + 1), "click") << l; // red's first move
            break;
        }
    Screen().save(Shot("again"));
}

INSTANTIATE_TEST_SUITE_P(, LinkProgramOnScreen, ::testing::Values("none", "openbox"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
