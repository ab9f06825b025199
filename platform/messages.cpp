#include "messages.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

QEvent::Type CMessageEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool PostMessage(QObject* target, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, std::string text)
{
    if (!target) return false;
    QCoreApplication::postEvent(target, new CMessageEvent({msg, wParam, lParam, std::move(text)}));
    return true;
}

bool PostCommand(QObject* target, int commandId)
{
    return PostMessage(target, WM_COMMAND, static_cast<std::uintptr_t>(commandId), 0);
}

bool SendMessage(QObject* target, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, std::string text)
{
    if (!target) return false;
    CMessageEvent ev({msg, wParam, lParam, std::move(text)});
    ev.setAccepted(false);
    if (target->thread() == QThread::currentThread()) {
        QCoreApplication::sendEvent(target, &ev);
        return ev.isAccepted();
    }
    bool accepted = false;
    QMetaObject::invokeMethod(
        target, [&] {
            QCoreApplication::sendEvent(target, &ev);
            accepted = ev.isAccepted();
        },
        Qt::BlockingQueuedConnection);
    return accepted;
}

unsigned RegisterWindowMessage(const char* name)
{
    static std::mutex lock;
    static std::map<std::string, unsigned> names;
    std::lock_guard<std::mutex> g(lock);
    auto it = names.find(name);
    if (it != names.end()) return it->second;
    unsigned id = 0xC000u + static_cast<unsigned>(names.size());
    names.emplace(name, id);
    return id;
}

bool IsCommandEvent(const QEvent* e)
{
    return e->type() == CMessageEvent::EventType() && static_cast<const CMessageEvent*>(e)->message.msg == WM_COMMAND;
}

namespace {

using WsInterface = QWindowSystemInterfacePrivate;
using WsEvent = QWindowSystemInterfacePrivate::WindowSystemEvent;

// Input held during the waits, oldest first: a window-system input event as
// the window system reported it, or a drop with a copy of its data.
struct HeldEvent {
    std::unique_ptr<WsEvent> input;
    QPointer<QObject> target;          // a drop's receiver
    std::unique_ptr<QDropEvent> drop;
    std::unique_ptr<QMimeData> mime;   // a drop's data, copied: the drag's own ends with it
};

// Beyond this many held events, further mouse moves are let go; beyond the
// second bound every further event is let go, except the release of a
// press that was kept (a press let go takes its release with it).
constexpr std::size_t kHeldMoveBound = 512;
constexpr std::size_t kHeldBound = 4096;
// How long a key waits for the window it is for to take the focus (a
// modal window that has just come up, or the window a modal window that
// has just closed gives the focus back to) before it is given to that
// window all the same. The window manager hands the focus over; a loaded
// desktop can take a second or more.
constexpr int kFocusWaitMs = 2000;

int g_waitDepth = 0;
bool g_replayPosted = false;
QElapsedTimer g_focusWait;
QPointer<QWindow> g_focusAwaited;  // the window whose focus the held keys wait for

std::deque<HeldEvent>& Held()
{
    static std::deque<HeldEvent> held;
    return held;
}

std::function<void()>& CommandStateUpdate()
{
    static std::function<void()> update;
    return update;
}

void UpdateCommandStates()
{
    if (const std::function<void()> update = CommandStateUpdate()) update();
}

// Presses let go at the bound whose releases have not come yet.
struct DroppedPresses {
    Qt::MouseButtons buttons;
    std::set<std::pair<int, quint32>> keys;   // KeyId
    std::set<const QInputDevice*> touches;
    Qt::MouseButtons tabletButtons;           // of the last tablet event kept
};
DroppedPresses& DroppedPressList()
{
    static DroppedPresses dropped;
    return dropped;
}

bool IsMouseMove(QEvent::Type t) { return t == QEvent::MouseMove || t == QEvent::NonClientAreaMouseMove; }
bool IsMouseRelease(QEvent::Type t)
{
    return t == QEvent::MouseButtonRelease || t == QEvent::NonClientAreaMouseButtonRelease;
}

// A key by its scan code (the key code of a release may differ from its
// press's when a modifier changed in between), by its key code without one.
std::pair<int, quint32> KeyId(const WsInterface::KeyEvent& k)
{
    return k.nativeScanCode ? std::pair<int, quint32>(0, k.nativeScanCode) : std::pair<int, quint32>(k.key, 0);
}

// True when the release belongs to a press let go at the bound (which it
// then no longer waits for): it goes too, held or not.
bool ReleaseOfDroppedPress(const WsEvent* e)
{
    DroppedPresses& d = DroppedPressList();
    if (e->type == WsInterface::Mouse) {
        const auto* m = static_cast<const WsInterface::MouseEvent*>(e);
        if (!IsMouseRelease(m->buttonType) || !(d.buttons & m->button)) return false;
        d.buttons &= ~m->button;
        return true;
    }
    if (e->type == WsInterface::Key) {
        // The key's own repeats go with it.
        const auto* k = static_cast<const WsInterface::KeyEvent*>(e);
        if (k->keyType != QEvent::KeyRelease && !(k->keyType == QEvent::KeyPress && k->repeat)) return false;
        const auto it = d.keys.find(KeyId(*k));
        if (it == d.keys.end()) return false;
        if (k->keyType == QEvent::KeyRelease && !k->repeat) d.keys.erase(it);
        return true;
    }
    if (e->type == WsInterface::Touch) {
        const auto* t = static_cast<const WsInterface::TouchEvent*>(e);
        const auto it = d.touches.find(t->device);
        if (it == d.touches.end()) return false;
        if (t->touchType == QEvent::TouchEnd || t->touchType == QEvent::TouchCancel) d.touches.erase(it);
        return true;
    }
    return false;
}

template <class T>
std::unique_ptr<WsEvent> CopyOf(const WsEvent* e)
{
    return std::make_unique<T>(*static_cast<const T*>(e));
}

// A copy of the event when it is input that a wait holds, else null (a
// close request, the pointer entering or leaving a window, and a key
// event that only asks whether a shortcut is overridden are handled at
// once).
std::unique_ptr<WsEvent> HeldCopy(const WsEvent* e)
{
    switch (e->type) {
    case WsInterface::Mouse: return CopyOf<WsInterface::MouseEvent>(e);
    case WsInterface::Wheel: return CopyOf<WsInterface::WheelEvent>(e);
    case WsInterface::Key: {
        const QEvent::Type t = static_cast<const WsInterface::KeyEvent*>(e)->keyType;
        if (t != QEvent::KeyPress && t != QEvent::KeyRelease) return nullptr;
        return CopyOf<WsInterface::KeyEvent>(e);
    }
    case WsInterface::Touch: return CopyOf<WsInterface::TouchEvent>(e);
    case WsInterface::Tablet: return CopyOf<WsInterface::TabletEvent>(e);
#ifndef QT_NO_GESTURES
    case WsInterface::Gesture: return CopyOf<WsInterface::GestureEvent>(e);
#endif
#ifndef QT_NO_CONTEXTMENU
    case WsInterface::ContextMenu: return CopyOf<WsInterface::ContextMenuEvent>(e);
#endif
    default: return nullptr;
    }
}

// Past the bound: true when the event is let go. A press let go is noted
// so that its release goes too; the release of a kept press is kept.
bool LetGoAtTheBound(const WsEvent* e, std::size_t held)
{
    DroppedPresses& d = DroppedPressList();
    switch (e->type) {
    case WsInterface::Mouse: {
        const auto* m = static_cast<const WsInterface::MouseEvent*>(e);
        if (IsMouseMove(m->buttonType)) return held >= kHeldMoveBound;
        if (IsMouseRelease(m->buttonType) || held < kHeldBound) return false;
        d.buttons |= m->button;
        return true;
    }
    case WsInterface::Key: {
        const auto* k = static_cast<const WsInterface::KeyEvent*>(e);
        if ((k->keyType == QEvent::KeyRelease && !k->repeat) || held < kHeldBound) return false;
        if (k->keyType == QEvent::KeyPress && !k->repeat) d.keys.insert(KeyId(*k));
        return true;
    }
    case WsInterface::Touch: {
        const auto* t = static_cast<const WsInterface::TouchEvent*>(e);
        if (t->touchType == QEvent::TouchEnd || t->touchType == QEvent::TouchCancel || held < kHeldBound) return false;
        if (t->touchType == QEvent::TouchBegin) d.touches.insert(t->device);
        return true;
    }
    case WsInterface::Tablet: {
        // A pen's press and release are changes of its buttons: past the
        // bound only a change that lets buttons go is kept.
        const auto* t = static_cast<const WsInterface::TabletEvent*>(e);
        const bool releases = t->buttons != d.tabletButtons && (t->buttons & ~d.tabletButtons) == Qt::NoButton;
        if (held < kHeldBound || releases) {
            d.tabletButtons = t->buttons;
            return false;
        }
        return true;
    }
    default: return held >= kHeldBound;
    }
}

// The held key event, null when h holds other input.
const WsInterface::KeyEvent* HeldKey(const HeldEvent& h)
{
    return h.input && h.input->type == WsInterface::Key ? static_cast<const WsInterface::KeyEvent*>(h.input.get())
                                                        : nullptr;
}

// True when the key event is the press of an autorepeat right after its
// release: X reports a key's autorepeat as a press, or as a release and a
// press both marked as repeats, and the press of such a pair goes the way
// of its release (past the bound too, so that no release is handed over
// without its press).
bool PressOfHeldRepeatRelease(const std::deque<HeldEvent>& held, const WsInterface::KeyEvent& k)
{
    if (!k.repeat || k.keyType != QEvent::KeyPress || held.empty()) return false;
    const WsInterface::KeyEvent* last = HeldKey(held.back());
    return last && last->repeat && last->keyType == QEvent::KeyRelease && KeyId(*last) == KeyId(k);
}

// True when the key event is an autorepeat let go: a key held down while
// the program waits is handed over as its press, at most one repeat and its
// release, so that the window settles once the key is let go. A repeat goes
// when a repeat of the same key is held already since that key's last
// press or release; each key held down is counted on its own.
bool CollapsedRepeat(const std::deque<HeldEvent>& held, const WsInterface::KeyEvent& k)
{
    if (!k.repeat) return false;
    const std::pair<int, quint32> id = KeyId(k);
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        const WsInterface::KeyEvent* h = HeldKey(*it);
        if (h && KeyId(*h) == id) return h->repeat;
    }
    return false;
}

// X gives the release and the press of a key's autorepeat one time; when
// the program is slow to read them, Qt takes them for a release and a press
// of their own. A press at the time of the release of the same key held
// last makes them a repeat: both are marked as one, and the release goes
// when a repeat of the key is held already.
void MarkUnmarkedRepeat(std::deque<HeldEvent>& held, WsInterface::KeyEvent& k)
{
    if (k.repeat || k.keyType != QEvent::KeyPress || held.empty() || !HeldKey(held.back())) return;
    auto* last = static_cast<WsInterface::KeyEvent*>(held.back().input.get());
    if (last->repeat || last->keyType != QEvent::KeyRelease || KeyId(*last) != KeyId(k) ||
        last->timestamp != k.timestamp)
        return;
    k.repeat = true;
    HeldEvent release = std::move(held.back());
    held.pop_back();
    last->repeat = true;
    if (!CollapsedRepeat(held, *last)) held.push_back(std::move(release));
}

// Holds e when it is input; false when it is not (it is then handled now).
bool Hold(const WsEvent* e)
{
    std::unique_ptr<WsEvent> copy = HeldCopy(e);
    if (!copy) return false;
    std::deque<HeldEvent>& held = Held();
    bool pairOfKept = false;
    if (e->type == WsInterface::Key) {
        auto* k = static_cast<WsInterface::KeyEvent*>(copy.get());
        MarkUnmarkedRepeat(held, *k);
        pairOfKept = PressOfHeldRepeatRelease(held, *k);
        if (!pairOfKept && CollapsedRepeat(held, *k)) return true;
    }
    if (e->type == WsInterface::Mouse) {
        // Only the last of a run of moves over one window matters.
        const auto* m = static_cast<const WsInterface::MouseEvent*>(e);
        if (IsMouseMove(m->buttonType) && !held.empty() && held.back().input &&
            held.back().input->type == WsInterface::Mouse) {
            auto* last = static_cast<WsInterface::MouseEvent*>(held.back().input.get());
            if (last->buttonType == m->buttonType && last->window == m->window && last->buttons == m->buttons) {
                held.back().input = std::move(copy);
                return true;
            }
        }
    }
    if (!pairOfKept && LetGoAtTheBound(copy.get(), held.size())) return true;
    HeldEvent h;
    h.input = std::move(copy);
    held.push_back(std::move(h));
    return true;
}

// Sees every event of the window system before Qt handles it: input met
// during a wait, and input that comes while held input waits to be handed
// over, is held.
class CHeldInputHandler final : public QWindowSystemEventHandler {
public:
    bool sendEvent(WsEvent* e) override
    {
        if (ReleaseOfDroppedPress(e)) return true;
        if ((g_waitDepth > 0 || !Held().empty()) && Hold(e)) return true;
        return Handle(e);
    }
    // Handles the event as Qt does without a handler.
    bool Handle(WsEvent* e) { return QWindowSystemEventHandler::sendEvent(e); }
};

CHeldInputHandler& InputHandler()
{
    static CHeldInputHandler handler;
    return handler;
}

void InstallInputHandler()
{
    static bool installed = false;
    if (installed || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    installed = true;
    WsInterface::installWindowSystemEventHandler(&InputHandler());
}

// True when w is the window m or one of its children or transient windows.
bool Within(const QWindow* w, const QWindow* m)
{
    for (; w; w = w->transientParent() ? w->transientParent() : w->parent())
        if (w == m) return true;
    return false;
}

// The window a key is for while it does not have the focus yet: a modal
// window that is up (a click just opened it), or, while none of the
// program's shown windows has the focus (a modal window just closed), the
// window the key was typed in. Shortcuts match only in the active window,
// so a key handed over before then would be lost.
QWindow* WindowAwaitingFocus(const WsInterface::KeyEvent& k)
{
    if (!k.window && !k.nullWindow()) return nullptr;  // its window is gone: it goes nowhere
    QWindow* focus = QGuiApplication::focusWindow();
    if (QWindow* modal = QGuiApplication::modalWindow(); modal && modal->isVisible())
        return Within(focus, modal) ? nullptr : modal;
    if (focus && focus->isVisible()) return nullptr;
    return k.window && k.window->isVisible() ? k.window.data() : nullptr;
}

void ReplayHeld();

void PostReplay(int delayMs = 0)
{
    if (g_replayPosted || Held().empty() || !QCoreApplication::instance()) return;
    g_replayPosted = true;
    if (delayMs > 0) QTimer::singleShot(delayMs, QCoreApplication::instance(), &ReplayHeld);
    else QMetaObject::invokeMethod(QCoreApplication::instance(), &ReplayHeld, Qt::QueuedConnection);
}

// Keys go where keys typed now would go: to the window with the focus (the
// window they were typed in while none of the program's shown windows has
// it), and to the modal window when one blocks that. False when the window
// the key was typed in is gone: the key then goes nowhere (a key the window
// system gave without a window goes to the focus).
bool AimKey(WsInterface::KeyEvent& k)
{
    if (!k.window && !k.nullWindow()) return false;
    QWindow* target = QGuiApplication::focusWindow();
    if (!target || !target->isVisible()) target = k.window;
    if (QWindow* modal = QGuiApplication::modalWindow(); modal && !Within(target, modal)) target = modal;
    k.window = target;
    if (target) k.flags &= ~WsEvent::NullWindow;
    return true;
}

// A drop goes to its receiver (the window it was made on) unless a modal
// window now blocks it.
void Drop(HeldEvent& h)
{
    if (!h.target || !h.drop) return;
    const QWindow* window = qobject_cast<QWindow*>(h.target.data());
    if (QWindow* modal = QGuiApplication::modalWindow(); modal && !Within(window, modal)) return;
    QCoreApplication::sendEvent(h.target, h.drop.get());
}

// Hands the oldest held event back through the window system's input
// path, from the main loop, one event a turn: the next one is asked for
// before this one is handled, so that a modal window this one opens gets
// the rest from inside its own loop. An event that starts another wait
// leaves the rest held until that one ends.
void ReplayHeld()
{
    g_replayPosted = false;
    if (g_waitDepth > 0 || Held().empty()) return;
    HeldEvent& front = Held().front();
    if (const WsInterface::KeyEvent* key = HeldKey(front)) {
        // The key goes once its window has the focus. The wait starts anew
        // each time the focus has come, and once it has run out the keys
        // after it go at once, until the held input is all handed over.
        QWindow* awaited = WindowAwaitingFocus(*key);
        if (!awaited) {
            g_focusAwaited = nullptr;
        } else {
            if (g_focusAwaited != awaited) {
                g_focusAwaited = awaited;
                g_focusWait.start();
            }
            if (g_focusWait.elapsed() < kFocusWaitMs) {
                PostReplay(10);
                return;
            }
        }
    }
    HeldEvent h = std::move(front);
    Held().pop_front();
    if (Held().empty()) g_focusAwaited = nullptr;
    PostReplay();
    UpdateCommandStates();
    if (!h.input) {
        Drop(h);
        return;
    }
    if (h.input->type == WsInterface::Key && !AimKey(*static_cast<WsInterface::KeyEvent*>(h.input.get()))) return;
    InputHandler().Handle(h.input.get());
}

} // namespace

CInputHoldingPump::CInputHoldingPump()
{
    ++g_waitDepth;
    InstallInputHandler();
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

CInputHoldingPump::~CInputHoldingPump()
{
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    if (--g_waitDepth == 0) {
        UpdateCommandStates();
        PostReplay();
    }
}

int CInputHoldingPump::HeldInput() { return static_cast<int>(Held().size()); }

void CInputHoldingPump::DropHeldInput()
{
    // A release that is still to come for a dropped press goes too.
    for (const HeldEvent& h : Held()) {
        if (!h.input) continue;
        if (h.input->type == WsInterface::Mouse) {
            const auto* m = static_cast<const WsInterface::MouseEvent*>(h.input.get());
            if (m->buttonType == QEvent::MouseButtonPress || m->buttonType == QEvent::NonClientAreaMouseButtonPress)
                DroppedPressList().buttons |= m->button;
            else if (IsMouseRelease(m->buttonType))
                DroppedPressList().buttons &= ~m->button;
        } else if (h.input->type == WsInterface::Key) {
            const auto* k = static_cast<const WsInterface::KeyEvent*>(h.input.get());
            if (k->repeat) continue;
            if (k->keyType == QEvent::KeyPress) DroppedPressList().keys.insert(KeyId(*k));
            else DroppedPressList().keys.erase(KeyId(*k));
        }
    }
    Held().clear();
    g_focusAwaited = nullptr;
}

void CInputHoldingPump::SetCommandStateUpdate(std::function<void()> update)
{
    CommandStateUpdate() = std::move(update);
}

bool CInputHoldingPump::eventFilter(QObject* obj, QEvent* e)
{
    if (IsCommandEvent(e)) {
        ++m_dropped;
        return true;
    }
    // A drop comes from the window system at once, not through its queue:
    // it is held here, its data copied, the drag ended as taken.
    if (e->type() != QEvent::Drop) return QObject::eventFilter(obj, e);
    if (Held().size() >= kHeldBound) return true;
    auto* drop = static_cast<QDropEvent*>(e);
    HeldEvent h;
    h.target = obj;
    h.mime = std::make_unique<QMimeData>();
    if (const QMimeData* from = drop->mimeData())
        for (const QString& format : from->formats()) h.mime->setData(format, from->data(format));
    h.drop = std::make_unique<QDropEvent>(drop->position(), drop->possibleActions(), h.mime.get(), drop->buttons(),
                                          drop->modifiers());
    drop->acceptProposedAction();
    Held().push_back(std::move(h));
    return true;
}
void CInputHoldingPump::PumpWaiting()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CInputHoldingPump::PumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (t.elapsed() < ms) QThread::msleep(1);
    } while (t.elapsed() < ms);
}
