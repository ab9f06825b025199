// The main window in this process on the X display, with the program's
// watch for windows another program destroys: every command that replaces
// or removes one of the program's X windows (Always on Top switched, the
// window hidden in the tray and shown again, panes shown, hidden, floated
// and docked, the board's background and pieces, the thinking board, the
// skins, a dialog given another parent) leaves the program open and its
// dialogs as they were, with no window manager and under openbox. The link
// keeps the X window the main window shows in now as its own.
#include "destroyed_window_closer.h"
#include "frame_test_support.h"
#include "link_xtest_support.h"
#include "resource_ids.h"
#include "settings_sheet.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using apptest::Pump;
using apptest::WaitFor;
using testpatience::kPatienceMs;

const QRect kPlace(40, 60, 1000, 720);

std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The X windows whose destruction the X server announced to this program.
class CDestructionsSeen : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type == "xcb_generic_event_t" && message) {
            const auto* e = static_cast<const xcb_generic_event_t*>(message);
            if (e->response_type == XCB_DESTROY_NOTIFY)
                seen.insert(static_cast<const xcb_destroy_notify_event_t*>(message)->window);
        }
        return false;
    }
    std::set<std::uint32_t> seen;
};

// The X windows the program's top-level windows show in now.
std::set<std::uint32_t> ProgramXWindows()
{
    std::set<std::uint32_t> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (const std::uint32_t x = CDestroyedWindowCloser::CurrentXWindow(w)) out.insert(x);
    return out;
}

// The test's own connection to the display, to read what the window
// manager made of the program's windows.
class CDisplayReader {
public:
    CDisplayReader() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~CDisplayReader() { xcb_disconnect(m_c); }
    CDisplayReader(const CDisplayReader&) = delete;
    CDisplayReader& operator=(const CDisplayReader&) = delete;

    bool Ok() const { return !xcb_connection_has_error(m_c); }
    xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }

    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, static_cast<std::uint16_t>(strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return atom;
    }
    // The window's _NET_WM_STATE holds _NET_WM_STATE_ABOVE.
    bool Above(xcb_window_t w)
    {
        const xcb_atom_t state = Atom("_NET_WM_STATE"), above = Atom("_NET_WM_STATE_ABOVE");
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, state, XCB_ATOM_ATOM, 0, 64), nullptr);
        bool found = false;
        if (r && r->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i) found = found || atoms[i] == above;
        }
        std::free(r);
        return found;
    }
    // The root's child that holds w (the manager's frame, or w itself).
    xcb_window_t TopOf(xcb_window_t w)
    {
        for (int depth = 0; depth < 16 && w != XCB_WINDOW_NONE; ++depth) {
            xcb_query_tree_reply_t* r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
            if (!r) return XCB_WINDOW_NONE;
            const xcb_window_t parent = r->parent;
            std::free(r);
            if (parent == Root()) return w;
            w = parent;
        }
        return XCB_WINDOW_NONE;
    }
    // Where the root's children stand from the bottom of the stacking order.
    int StackPlace(xcb_window_t top)
    {
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, Root()), nullptr);
        int place = -1;
        if (r) {
            const xcb_window_t* children = xcb_query_tree_children(r);
            for (int i = 0; i < xcb_query_tree_children_length(r); ++i)
                if (children[i] == top) place = i;
        }
        std::free(r);
        return place;
    }
    // Another program's plain window over the given area, mapped.
    xcb_window_t MapRival(int x, int y, int w, int h)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t id = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, id, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_c, id);
        xcb_flush(m_c);
        return id;
    }
    void Destroy(xcb_window_t w)
    {
        xcb_destroy_window(m_c, w);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

private:
    xcb_connection_t* m_c;
};

// The main window shown on the display, the watch installed as the program
// installs it, with no window manager or under openbox (the parameter).
class ProgramsOwnWindowChanges : public apptest::FrameTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        apptest::FrameTest::SetUp();
        if (HasFatalFailure()) return;
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        ASSERT_TRUE(reader.Ok());
        if (std::string(GetParam()) == "openbox") {
            if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) GTEST_SKIP() << "openbox missing";
            ASSERT_TRUE(wm.Start()) << wm.Failure();
            managed = true;
        }
        // A peer channel of the test's own.
        ASSERT_TRUE(runtime.isValid());
        m_env.Set("XDG_RUNTIME_DIR", runtime.path().toStdString());
        qApp->installNativeEventFilter(&closer);
        qApp->installNativeEventFilter(&seen);
        ASSERT_NO_FATAL_FAILURE(Start());
        m_frame->setGeometry(kPlace);
        m_frame->show();
        ASSERT_TRUE(WaitFor([&] { return m_frame->windowHandle() && m_frame->windowHandle()->isExposed(); }, kPatienceMs));
        // Where the user put it (a window manager frames it around that).
        ASSERT_TRUE(WaitFor([&] { return m_frame->geometry() == kPlace; }, kPatienceMs)) << Text(m_frame->geometry());
    }
    void TearDown() override
    {
        apptest::FrameTest::TearDown();
        qApp->removeNativeEventFilter(&seen);
        qApp->removeNativeEventFilter(&closer);
        wm.Stop();
    }

    // Runs change, then waits until the X server has told the program of
    // the end of every X window the program had before and has no more,
    // and until the program has handled whatever that brought.
    void Change(const std::function<void()>& change)
    {
        const std::set<std::uint32_t> before = ProgramXWindows();
        change();
        Pump(50);
        std::set<std::uint32_t> gone;
        for (std::uint32_t x : before)
            if (!ProgramXWindows().count(x)) gone.insert(x);
        EXPECT_TRUE(WaitFor(
            [&] {
                for (std::uint32_t x : gone)
                    if (!seen.seen.count(x)) return false;
                return true;
            },
            kPatienceMs))
            << "the X server never told of the end of a window the program replaced";
        replaced += static_cast<int>(gone.size());
        // What the watch queued on those notices runs before this.
        bool after = false;
        QTimer::singleShot(0, qApp, [&] { after = true; });
        ASSERT_TRUE(WaitFor([&] { return after; }, kPatienceMs));
    }
    // The program is open: the main window not closing, shown or hidden as
    // expected, and the link's own window the one it shows in now.
    void ExpectOpen(bool shown, const std::string& what)
    {
        EXPECT_FALSE(m_frame->Closing()) << what << ": the program closed";
        EXPECT_EQ(m_frame->isVisible(), shown) << what;
        EXPECT_EQ(LinkOwnWindow(), CDestroyedWindowCloser::CurrentXWindow(m_frame)) << what << ": the link lost the main window";
    }
    // Under a window manager: the main window is in the band of Always on
    // Top exactly while it is on, and stays above another program's window
    // mapped over it then.
    void ExpectBand(bool on, const std::string& what)
    {
        EXPECT_EQ(m_frame->IsTopMost(), on) << what;
        EXPECT_EQ(GetProfileInt("SETTINGS", "TopMost", -1), on ? 1 : 0) << what;
        if (!managed) return;
        const xcb_window_t own = CDestroyedWindowCloser::CurrentXWindow(m_frame);
        EXPECT_TRUE(WaitFor([&] { return reader.Above(own) == on; }, kPatienceMs))
            << what << ": _NET_WM_STATE_ABOVE " << (on ? "missing" : "left");
        const xcb_window_t rival = reader.MapRival(m_frame->x() + 20, m_frame->y() + 20, 300, 200);
        const xcb_window_t ownTop = reader.TopOf(own);
        xcb_window_t rivalTop = XCB_WINDOW_NONE;
        // The manager takes the other window in, and raises it to the top of its band.
        EXPECT_TRUE(WaitFor(
            [&] {
                rivalTop = reader.TopOf(rival);
                return rivalTop != rival && rivalTop != XCB_WINDOW_NONE;
            },
            kPatienceMs));
        Pump(200);
        EXPECT_EQ(reader.StackPlace(ownTop) > reader.StackPlace(rivalTop), on)
            << what << ": the main window is " << (on ? "below" : "above") << " another program's window";
        reader.Destroy(rival);
    }

    QTemporaryDir runtime;
    CDestroyedWindowCloser closer;
    CDestructionsSeen seen;
    CDisplayReader reader;
    lx::CWindowManager wm;
    bool managed = false;  // under openbox
    int replaced = 0;  // X windows the program replaced or removed in the test
};

// Always on Top on, off, on, and switched while the window is in the tray:
// each switch keeps the window where it is at its size, in its band.
TEST_P(ProgramsOwnWindowChanges, AlwaysOnTopSwitchesOnlyTheBand)
{
    const QRect place = kPlace;
    for (bool on : {true, false, true}) {
        const std::string what = on ? "switched on" : "switched off";
        ASSERT_NO_FATAL_FAILURE(Change([&] { ASSERT_TRUE(m_frame->OnCommand(ID_VIEW_TOPMOST)); }));
        ExpectOpen(true, what);
        EXPECT_TRUE(WaitFor([&] { return m_frame->geometry() == place; }, kPatienceMs))
            << what << ": the window moved or changed its size: " << Text(m_frame->geometry()) << ", was " << Text(place);
        ExpectBand(on, what);
    }
    EXPECT_GT(replaced, 0) << "no switch replaced the main window's X window: the test shows nothing";

    // Maximised: switched on and off it stays so, and goes back to its own
    // place when restored.
    m_frame->showMaximized();
    ASSERT_TRUE(WaitFor([&] { return m_frame->windowState().testFlag(Qt::WindowMaximized); }, kPatienceMs));
    for (bool on : {true, false}) {
        const std::string what = on ? "switched on maximised" : "switched off maximised";
        ASSERT_NO_FATAL_FAILURE(Change([&] { ASSERT_TRUE(m_frame->OnCommand(ID_VIEW_TOPMOST)); }));
        ExpectOpen(true, what);
        EXPECT_TRUE(m_frame->windowState().testFlag(Qt::WindowMaximized)) << what;
    }
    m_frame->showNormal();
    EXPECT_TRUE(WaitFor([&] { return m_frame->geometry() == place; }, kPatienceMs))
        << "restored: " << Text(m_frame->geometry()) << ", was " << Text(place);

    // In the tray: hidden, switched off, shown again in the normal band.
    ASSERT_NO_FATAL_FAILURE(Change([&] { ASSERT_TRUE(m_frame->OnCommand(ID_TRAY_SHOW_HIDE)); }));
    ExpectOpen(false, "hidden in the tray");
    ASSERT_NO_FATAL_FAILURE(Change([&] { ASSERT_TRUE(m_frame->OnCommand(ID_VIEW_TOPMOST)); }));
    ExpectOpen(false, "switched off in the tray");
    ASSERT_NO_FATAL_FAILURE(Change([&] { ASSERT_TRUE(m_frame->OnCommand(ID_TRAY_SHOW_HIDE)); }));
    ExpectOpen(true, "shown from the tray");
    ExpectBand(false, "shown from the tray");
}

// Always on Top switched while a modal window (the settings sheet) is
// open: the sheet stays open until the user closes it, the main window
// stays, and another program's destruction of the new main window still
// closes the program.
TEST_P(ProgramsOwnWindowChanges, AlwaysOnTopSwitchedUnderAModalWindowLeavesBothOpen)
{
    bool stillOpen = false;
    apptest::WhenShown<CSettingsPropertySheet>([&](CSettingsPropertySheet* sheet) {
        QPointer<CSettingsPropertySheet> guard(sheet);
        Change([&] { m_frame->OnTopMost(); });
        Change([&] { m_frame->OnTopMost(); });
        stillOpen = guard && guard->isVisible() && guard->result() == 0;
        if (guard) guard->reject();
    });
    m_frame->OnSettings();
    EXPECT_TRUE(stillOpen) << "the settings sheet closed when the main window changed bands";
    ExpectOpen(true, "after the sheet");
    EXPECT_FALSE(m_frame->IsTopMost());

    // Another program destroys the window the main window shows in now.
    reader.Destroy(CDestroyedWindowCloser::CurrentXWindow(m_frame));
    EXPECT_TRUE(WaitFor([&] { return m_frame->Closing(); }, kPatienceMs))
        << "the main window destroyed by another program did not close the program";
}

// The other commands that change the program's windows, each followed by
// the X server's notices of what it replaced: the program stays open.
TEST_P(ProgramsOwnWindowChanges, EveryCommandThatChangesAWindowLeavesTheProgramOpen)
{
    struct Step {
        std::string what;
        std::function<void()> run;
    };
    auto command = [this](int id) { return [this, id] { m_frame->OnCommand(id); }; };
    auto floatPane = [this](int id, bool floating) {
        return [this, id, floating] {
            if (QDockWidget* pane = m_frame->Pane(id)) pane->setFloating(floating);
        };
    };
    const std::vector<Step> steps = {
        {"the record pane floated", floatPane(ID_PANE_RECORD, true)},
        {"Always on Top with a pane floating", command(ID_VIEW_TOPMOST)},
        {"the record pane docked", floatPane(ID_PANE_RECORD, false)},
        {"Always on Top off", command(ID_VIEW_TOPMOST)},
        {"the engine pane hidden", command(ID_PANE_ENGINE)},
        {"the engine pane shown", command(ID_PANE_ENGINE)},
        {"the search pane floated", floatPane(ID_PANE_SEARCH, true)},
        {"the search pane hidden", command(ID_PANE_SEARCH)},
        {"the search pane shown", command(ID_PANE_SEARCH)},
        {"the search pane docked", floatPane(ID_PANE_SEARCH, false)},
        {"the status bar hidden", command(ID_VIEW_STATUS_BAR)},
        {"the status bar shown", command(ID_VIEW_STATUS_BAR)},
        {"the toolbar hidden", command(ID_VIEW_TOOLBAR)},
        {"the toolbar shown", command(ID_VIEW_TOOLBAR)},
        {"the thinking board shown", command(ID_THINK_BOARD)},
        {"the thinking board closed",
         [] {
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (w->isVisible() && w->inherits("CThinkBoardDlg")) w->close();
         }},
        {"the second background", command(34021)},
        {"the large pieces", command(34012)},
        {"the small pieces", command(34010)},
        {"the board flipped", command(ID_FLIP_BOARD)},
        {"the Luna skin", [this] { m_frame->LoadSkin(1); }},
        {"the Office skin", [this] { m_frame->LoadSkin(0); }},
        {"a dialog given another parent while shown",
         [this] {
             auto* dialog = new QDialog(m_frame);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->show();
             WaitFor([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); }, kPatienceMs);
             dialog->setParent(m_frame->BoardWidget(), dialog->windowFlags());
             dialog->show();
             WaitFor([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); }, kPatienceMs);
             dialog->close();
         }},
        {"the tray's hide", command(ID_TRAY_SHOW_HIDE)},
        {"the tray's show", command(ID_TRAY_SHOW_HIDE)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_NO_FATAL_FAILURE(Change(step.run));
        ExpectOpen(step.what != "the tray's hide", step.what);
        if (m_frame->Closing()) break;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
            ADD_FAILURE() << "a dialog was left open: " << dialog->metaObject()->className();
}

INSTANTIATE_TEST_SUITE_P(, ProgramsOwnWindowChanges, ::testing::Values("none", "openbox"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
