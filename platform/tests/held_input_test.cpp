// Input met during a wait for the engine, through the window system's own
// input path (as the platform reports it), on Qt's offscreen platform: it is
// held until the outermost wait ends and then handed back the same way, so
// that it does what it would have done right after the wait.
#include "messages.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "event_loop_wait.h"
#include "gui_app.h"

namespace {

// A window that notes the input it gets: "press 5", "release 5", "move 9",
// "key a", "up a" (key texts; "esc" for Escape; "key a*" an autorepeat).
class ProbeWindow : public QWindow {
public:
    std::vector<std::string> got;
    std::function<void(QEvent*)> onEvent;

protected:
    bool event(QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto* m = static_cast<QMouseEvent*>(e);
            const char* what = e->type() == QEvent::MouseButtonPress     ? "press "
                               : e->type() == QEvent::MouseButtonRelease ? "release "
                                                                          : "move ";
            std::string text = what + std::to_string(m->position().toPoint().x());
            if (m->button() == Qt::RightButton) text += " right";
            got.push_back(text);
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* k = static_cast<QKeyEvent*>(e);
            const std::string key = k->key() == Qt::Key_Escape ? "esc" : k->text().toStdString();
            got.push_back((e->type() == QEvent::KeyPress ? "key " : "up ") + key + (k->isAutoRepeat() ? "*" : ""));
            break;
        }
        default: break;
        }
        if (onEvent) onEvent(e);
        return QWindow::event(e);
    }
};

// Input as the platform reports it: queued for the event loop.
void Mouse(QWindow& w, QEvent::Type type, int x, Qt::MouseButtons buttons, Qt::MouseButton button = Qt::NoButton)
{
    const QPointF local(x, 5);
    QWindowSystemInterface::handleMouseEvent(&w, local, w.mapToGlobal(local), buttons, button, type);
}

// Key events each at a time of their own, a millisecond apart, as keys
// typed by hand are.
ulong KeyTime()
{
    static ulong time = 1000;
    return ++time;
}

// A key event for w (for no window when w is null); repeat marks an autorepeat.
void Key(QWindow* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false,
         ulong time = KeyTime())
{
    QString text;
    if (key >= Qt::Key_A && key <= Qt::Key_Z && mods == Qt::NoModifier) text = QChar(u'a' + (key - Qt::Key_A));
    if (key == Qt::Key_Escape) text = QStringLiteral("\x1b");
    QWindowSystemInterface::handleKeyEvent(w, time, type, key, mods, text, repeat);
}

void Key(QWindow& w, QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Key(&w, type, key, mods);
}

// How the window system reports an autorepeat of a key held down: as a
// press, or as a release and a press at one time, both marked as repeats
// (unmarked when Qt read them too late to tell).
enum class Repeats { Presses, Pairs, UnmarkedPairs };

void Repeat(QWindow& w, int key, Repeats how, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const ulong time = KeyTime();
    if (how != Repeats::Presses) Key(&w, QEvent::KeyRelease, key, mods, how == Repeats::Pairs, time);
    Key(&w, QEvent::KeyPress, key, mods, how != Repeats::UnmarkedPairs, time);
}

void Tap(QWindow& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Key(w, QEvent::KeyPress, key, mods);
    Key(w, QEvent::KeyRelease, key, mods);
}

// Hands over what is held, as the main loop does: one event a turn.
bool HandOver(int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (CInputHoldingPump::HeldInput() > 0 || QWindowSystemInterface::windowSystemEventsQueued() > 0) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents();
    }
    looptest::Pump(20);
    return true;
}

// Checks that the window got every press with its release, and no release
// without its press (mouse moves aside, autorepeats counted as presses and
// releases of their key); returns the number of presses of each key and
// button it got input for.
std::map<std::string, int> PressesInPairs(const std::vector<std::string>& got)
{
    std::map<std::string, int> down, presses;
    for (const std::string& g : got) {
        if (g.rfind("move", 0) == 0) continue;
        const bool press = g.rfind("press", 0) == 0 || g.rfind("key", 0) == 0;
        std::string what = g.substr(g.find(' ') + 1);
        if (!what.empty() && what.back() == '*') what.pop_back();
        presses[what] += press;
        if (press) {
            EXPECT_EQ(down[what]++, 0) << "pressed twice: " << what;
        } else {
            EXPECT_EQ(down[what]--, 1) << "released without its press: " << what;
        }
    }
    for (const auto& [what, n] : down) EXPECT_EQ(n, 0) << "pressed without its release: " << what;
    return presses;
}

class HeldInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        probe.setGeometry(20, 20, 300, 100);
        probe.show();
        probe.requestActivate();
        ASSERT_TRUE(looptest::WaitFor([&] { return probe.isExposed() && QGuiApplication::focusWindow() == &probe; }));
        // The pointer rests where the first click of a test is made.
        Mouse(probe, QEvent::MouseMove, 5, Qt::NoButton);
        looptest::Pump(20);
        probe.got.clear();
    }
    void TearDown() override
    {
        CInputHoldingPump::SetCommandStateUpdate({});
        CInputHoldingPump::DropHeldInput();
        HandOver();
    }

    // Shows modal, a modal window with a loop of its own (as a dialog's exec
    // does), until Escape or a click in it closes it; then runs closed.
    static void RunModal(ProbeWindow& modal, const std::function<void()>& closed = {})
    {
        modal.setModality(Qt::ApplicationModal);
        modal.setGeometry(60, 60, 200, 80);
        QEventLoop loop;
        modal.onEvent = [&](QEvent* m) {
            const bool escape = m->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(m)->key() == Qt::Key_Escape;
            if (!escape && m->type() != QEvent::MouseButtonRelease) return;
            modal.hide();
            if (closed) closed();
            loop.quit();
        };
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);  // a modal window never closed
        modal.show();
        modal.requestActivate();
        loop.exec();
        modal.hide();
        modal.onEvent = nullptr;
    }

    // The first click the probe gets opens modal (RunModal).
    void OpenModalOnRelease(ProbeWindow& modal, bool& opened, std::function<void()> closed = {})
    {
        probe.onEvent = [&modal, &opened, closed](QEvent* e) {
            if (e->type() != QEvent::MouseButtonRelease || opened) return;
            opened = true;
            RunModal(modal, closed);
        };
    }

    bool app = (EnsureGuiApp(), true);  // before the window
    ProbeWindow probe;
};

// Everything met in a wait, nested waits too, is held and handed over in
// order once the outermost wait is over: every press with its release, keys;
// runs of mouse moves kept as their last.
TEST_F(HeldInputTest, InputMetInAWaitIsHandedOverInOrderOnceTheOutermostWaitIsOver)
{
    {
        CInputHoldingPump outer;
        Mouse(probe, QEvent::MouseButtonPress, 5, Qt::LeftButton, Qt::LeftButton);
        outer.PumpFor(10);
        {
            CInputHoldingPump inner;
            for (int x = 6; x <= 40; ++x) Mouse(probe, QEvent::MouseMove, x, Qt::LeftButton);
            Mouse(probe, QEvent::MouseButtonRelease, 40, Qt::NoButton, Qt::LeftButton);
            Tap(probe, Qt::Key_A);
            inner.PumpFor(20);
        }
        outer.PumpFor(20);  // the inner wait's end hands nothing over yet
        EXPECT_TRUE(probe.got.empty());
        EXPECT_EQ(CInputHoldingPump::HeldInput(), 5);
    }
    EXPECT_TRUE(probe.got.empty()) << "handed over inside the code that waited";
    ASSERT_TRUE(HandOver());
    EXPECT_EQ(probe.got, (std::vector<std::string>{"press 5", "move 40", "release 40", "key a", "up a"}));
}

// A shortcut is matched when its key is handed over, against the commands
// as they are then (brought up to date first), not as during the wait.
TEST_F(HeldInputTest, AShortcutIsMatchedWhenItsKeyIsHandedOver)
{
    QShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+N")), &probe);
    int triggered = 0;
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++triggered; });
    struct Case {
        bool enabledInTheWait, enabledAfter;
        int triggered;
    } cases[] = {{false, true, 1}, {true, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enabledInTheWait);
        triggered = 0;
        probe.got.clear();
        shortcut.setEnabled(c.enabledInTheWait);
        CInputHoldingPump::SetCommandStateUpdate([&] { shortcut.setEnabled(c.enabledAfter); });
        {
            CInputHoldingPump wait;
            Tap(probe, Qt::Key_N, Qt::ControlModifier);
            wait.PumpFor(20);
            EXPECT_EQ(triggered, 0);
        }
        ASSERT_TRUE(HandOver());
        EXPECT_EQ(triggered, c.triggered);
        // Without the shortcut the key reaches the window as a key.
        EXPECT_EQ(probe.got.size(), c.triggered ? 1u : 2u);
        CInputHoldingPump::SetCommandStateUpdate({});
    }
}

// A held click opens a modal window with a loop of its own (as a dialog's
// exec does): the keys typed after the click go to that window, as they
// would have once it was up, and none reaches the window behind it; the key
// after the one that closes it reaches the window again.
TEST_F(HeldInputTest, AClickThatOpensAModalWindowKeepsTheRestFromTheWindowBehindIt)
{
    ProbeWindow modal;
    bool opened = false;
    OpenModalOnRelease(modal, opened);
    {
        CInputHoldingPump wait;
        Mouse(probe, QEvent::MouseButtonPress, 5, Qt::LeftButton, Qt::LeftButton);
        Mouse(probe, QEvent::MouseButtonRelease, 5, Qt::NoButton, Qt::LeftButton);
        Tap(probe, Qt::Key_A);
        Tap(probe, Qt::Key_Escape);
        Tap(probe, Qt::Key_B);
        wait.PumpFor(20);
    }
    ASSERT_TRUE(HandOver());
    ASSERT_TRUE(opened);
    auto presses = [](const ProbeWindow& w) {
        std::vector<std::string> keys;
        for (const std::string& g : w.got)
            if (g.rfind("key ", 0) == 0 || g.rfind("press", 0) == 0) keys.push_back(g);
        return keys;
    };
    EXPECT_EQ(presses(modal), (std::vector<std::string>{"key a", "key esc"}));
    EXPECT_EQ(presses(probe), (std::vector<std::string>{"press 5", "key b"}));
    EXPECT_FALSE(modal.isVisible());
}

// When a modal window closes, the window manager gives the focus back to
// the window behind it a moment later (on a loaded desktop, most of a
// second). A shortcut typed after the key that closed the modal window
// waits for that: shortcuts match only in the window with the focus. It
// does so every time, in the same window too, whether a key (Escape) or a
// click in the modal window closed it.
TEST_F(HeldInputTest, AShortcutAfterAModalWindowClosesWaitsForTheFocusToComeBackEveryTime)
{
    QShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+Z")), &probe);
    int triggered = 0;
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++triggered; });
    ProbeWindow modal;
    bool opened = false;
    OpenModalOnRelease(modal, opened, [&] {
        // No window of the program has the focus until the window manager
        // hands it back.
        QWindowSystemInterface::handleWindowActivated(nullptr);
        QTimer::singleShot(700, &probe, [&] { QWindowSystemInterface::handleWindowActivated(&probe); });
    });
    // (Three rounds: the focus comes back 2.1 s after the first key waited
    // for it at the earliest.)
    for (const bool byKey : {true, false, false}) {
        SCOPED_TRACE(byKey ? "closed by Escape" : "closed by a click");
        opened = false;
        triggered = 0;
        {
            CInputHoldingPump wait;
            Mouse(probe, QEvent::MouseButtonPress, 5, Qt::LeftButton, Qt::LeftButton);
            Mouse(probe, QEvent::MouseButtonRelease, 5, Qt::NoButton, Qt::LeftButton);
            if (byKey) {
                Tap(probe, Qt::Key_Escape);
            } else {
                Mouse(modal, QEvent::MouseButtonPress, 5, Qt::LeftButton, Qt::LeftButton);
                Mouse(modal, QEvent::MouseButtonRelease, 5, Qt::NoButton, Qt::LeftButton);
            }
            Tap(probe, Qt::Key_Z, Qt::ControlModifier);
            wait.PumpFor(20);
        }
        ASSERT_TRUE(HandOver());
        ASSERT_TRUE(opened);
        EXPECT_EQ(triggered, 1);
        EXPECT_EQ(QGuiApplication::focusWindow(), &probe);
    }
}

// Past the bound of held events, a press is let go together with its
// release, and the release of a kept press is kept: the window never gets
// a press without its release, nor a release without its press.
TEST_F(HeldInputTest, APressIsNeverKeptWithoutItsReleaseAtTheBound)
{
    {
        CInputHoldingPump wait;
        for (int i = 0; i < 2046; ++i) Tap(probe, Qt::Key_X);           // 4092 held
        Mouse(probe, QEvent::MouseButtonPress, 5, Qt::LeftButton, Qt::LeftButton);  // 4093
        Key(probe, QEvent::KeyPress, Qt::Key_B);                          // 4094
        Key(probe, QEvent::KeyPress, Qt::Key_C);                          // 4095
        Key(probe, QEvent::KeyPress, Qt::Key_D);                          // 4096: the bound
        Mouse(probe, QEvent::MouseButtonPress, 5, Qt::LeftButton | Qt::RightButton, Qt::RightButton);
        Key(probe, QEvent::KeyPress, Qt::Key_E);
        Mouse(probe, QEvent::MouseButtonRelease, 5, Qt::RightButton, Qt::LeftButton);
        Mouse(probe, QEvent::MouseButtonRelease, 5, Qt::NoButton, Qt::RightButton);
        for (int key : {Qt::Key_E, Qt::Key_D, Qt::Key_C, Qt::Key_B}) Key(probe, QEvent::KeyRelease, key);
        wait.PumpFor(50);
        EXPECT_LE(CInputHoldingPump::HeldInput(), 4096 + 4);
    }
    ASSERT_TRUE(HandOver());
    const std::map<std::string, int> down = PressesInPairs(probe.got);
    for (const char* kept : {"5", "b", "c", "d"}) EXPECT_TRUE(down.count(kept)) << kept << " was let go";
    EXPECT_FALSE(down.count("e"));
    EXPECT_FALSE(down.count("5 right"));

    // Held input let go (its window is closing) takes the releases still to
    // come with it.
    {
        CInputHoldingPump wait;
        Mouse(probe, QEvent::MouseButtonPress, 5, Qt::LeftButton, Qt::LeftButton);
        wait.PumpFor(20);
        CInputHoldingPump::DropHeldInput();
    }
    probe.got.clear();
    Mouse(probe, QEvent::MouseButtonRelease, 5, Qt::NoButton, Qt::LeftButton);
    looptest::Pump(20);
    EXPECT_TRUE(probe.got.empty()) << "a release without its press";
}

// A key held down in a wait repeats: it is handed over as its press, one
// repeat and its release, each of two keys held together on its own, so
// that the window settles once the keys are let go. Keys pressed one by one
// are all kept.
TEST_F(HeldInputTest, AKeyHeldDownInAWaitIsKeptAsItsPressOneRepeatAndItsRelease)
{
    const std::vector<std::string> pairs = {"key a", "up a*", "key a*", "key b", "up b*", "key b*",
                                            "up b",  "up a",  "key c",  "up c",  "key c", "up c"};
    struct Case {
        const char* name;
        Repeats repeats;
        std::vector<std::string> got;
    } cases[] = {
        {"repeats as presses", Repeats::Presses,
         {"key a", "key a*", "key b", "key b*", "up b", "up a", "key c", "up c", "key c", "up c"}},
        {"repeats as releases and presses", Repeats::Pairs, pairs},
        {"repeats not marked", Repeats::UnmarkedPairs, pairs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe.got.clear();
        {
            CInputHoldingPump wait;
            Key(probe, QEvent::KeyPress, Qt::Key_A);
            for (int i = 0; i < 20; ++i) Repeat(probe, Qt::Key_A, c.repeats);
            Key(probe, QEvent::KeyPress, Qt::Key_B);
            for (int i = 0; i < 20; ++i) {
                Repeat(probe, Qt::Key_A, c.repeats);
                Repeat(probe, Qt::Key_B, c.repeats);
            }
            Key(probe, QEvent::KeyRelease, Qt::Key_B);
            Key(probe, QEvent::KeyRelease, Qt::Key_A);
            Tap(probe, Qt::Key_C);
            Tap(probe, Qt::Key_C);
            wait.PumpFor(20);
        }
        ASSERT_TRUE(HandOver());
        EXPECT_EQ(probe.got, c.got);
    }
}

// A key held down whose shortcut opens a modal window (with a loop of its
// own, as a dialog's exec has): the window opens once, only one repeat of
// the key reaches it, and the keys typed after it go to it.
TEST_F(HeldInputTest, AHeldKeyWhoseShortcutOpensAModalWindowOpensItOnce)
{
    QShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+M")), &probe);
    ProbeWindow modal;
    int opened = 0;
    QObject::connect(&shortcut, &QShortcut::activated, [&] {
        ++opened;
        RunModal(modal);
    });
    {
        CInputHoldingPump wait;
        Key(probe, QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier);
        for (int i = 0; i < 20; ++i) Repeat(probe, Qt::Key_M, Repeats::Pairs, Qt::ControlModifier);
        Key(probe, QEvent::KeyRelease, Qt::Key_M, Qt::ControlModifier);
        Tap(probe, Qt::Key_A);
        Tap(probe, Qt::Key_Escape);
        wait.PumpFor(20);
    }
    ASSERT_TRUE(HandOver());
    EXPECT_EQ(opened, 1);
    std::vector<std::string> presses;
    for (const std::string& g : modal.got)
        if (g.rfind("key ", 0) == 0) presses.push_back(g);
    EXPECT_EQ(presses, (std::vector<std::string>{"key *", "key a", "key esc"}));
    for (const std::string& g : probe.got) EXPECT_NE(g.rfind("key ", 0), 0u) << g << " reached the window behind";
}

// At the bound of held events a key held down keeps its repeat, as a
// release and a press, whole; a press let go at the bound takes its
// repeats and its release with it.
TEST_F(HeldInputTest, AKeyHeldDownAtTheBoundIsNeverHandedOverWithoutItsRelease)
{
    {
        CInputHoldingPump wait;
        for (int i = 0; i < 2047; ++i) Tap(probe, Qt::Key_X);  // 4094 held
        Key(probe, QEvent::KeyPress, Qt::Key_Y);                // 4095
        for (int i = 0; i < 5; ++i) Repeat(probe, Qt::Key_Y, Repeats::Pairs);
        Key(probe, QEvent::KeyPress, Qt::Key_Z);  // past the bound
        for (int i = 0; i < 5; ++i) Repeat(probe, Qt::Key_Z, Repeats::Pairs);
        Key(probe, QEvent::KeyRelease, Qt::Key_Z);
        Key(probe, QEvent::KeyRelease, Qt::Key_Y);
        wait.PumpFor(50);
        EXPECT_LE(CInputHoldingPump::HeldInput(), 4096 + 4);
    }
    ASSERT_TRUE(HandOver());
    const std::map<std::string, int> presses = PressesInPairs(probe.got);
    EXPECT_EQ(presses.count("y") ? presses.at("y") : 0, 2);
    EXPECT_FALSE(presses.count("z"));
}

// A key held for a window that is gone before it is handed over goes
// nowhere: it is not typed into the window that has the focus then. A key
// the window system gave for no window goes to the window with the focus.
TEST_F(HeldInputTest, AKeyForAWindowThatIsGoneGoesNowhere)
{
    auto gone = std::make_unique<ProbeWindow>();
    {
        CInputHoldingPump wait;
        Tap(*gone, Qt::Key_A);
        Tap(probe, Qt::Key_B);
        Key(nullptr, QEvent::KeyPress, Qt::Key_C);
        Key(nullptr, QEvent::KeyRelease, Qt::Key_C);
        wait.PumpFor(20);
        gone.reset();
    }
    ASSERT_TRUE(HandOver());
    EXPECT_EQ(probe.got, (std::vector<std::string>{"key b", "up b", "key c", "up c"}));
}

} // namespace
