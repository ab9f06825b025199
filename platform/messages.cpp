#include "messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDropEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QThread>

#include <deque>
#include <map>
#include <memory>
#include <mutex>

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

// Input held during the waits, oldest first.
struct HeldEvent {
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;
    std::unique_ptr<QMimeData> mime;  // a drop's data, copied: the drag's own ends with it
};

// Beyond this many held events, further mouse moves are let go; other input
// comes at the pace of a hand.
constexpr std::size_t kHeldMoveBound = 512;
constexpr std::size_t kHeldBound = 4096;

int g_waitDepth = 0;
std::deque<HeldEvent>& Held()
{
    static std::deque<HeldEvent> held;
    return held;
}
bool g_replayPosted = false;

bool IsHeldInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

void ReplayHeld();

void PostReplay()
{
    if (g_replayPosted || Held().empty() || !QCoreApplication::instance()) return;
    g_replayPosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &ReplayHeld, Qt::QueuedConnection);
}

// Hands the held input to its receivers in order, from the main loop. An
// event that starts another wait leaves the rest held until that one ends.
void ReplayHeld()
{
    g_replayPosted = false;
    while (!Held().empty() && g_waitDepth == 0) {
        HeldEvent h = std::move(Held().front());
        Held().pop_front();
        if (h.target) QCoreApplication::sendEvent(h.target, h.event.get());
    }
}

} // namespace

CInputHoldingPump::CInputHoldingPump()
{
    ++g_waitDepth;
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

CInputHoldingPump::~CInputHoldingPump()
{
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    if (--g_waitDepth == 0) PostReplay();
}

int CInputHoldingPump::HeldInput() { return static_cast<int>(Held().size()); }

bool CInputHoldingPump::eventFilter(QObject* obj, QEvent* e)
{
    if (IsCommandEvent(e)) {
        ++m_dropped;
        return true;
    }
    if (!IsHeldInput(e->type())) return QObject::eventFilter(obj, e);
    std::deque<HeldEvent>& held = Held();
    if (e->type() == QEvent::MouseMove) {
        // Only the last of a run of moves matters.
        if (!held.empty() && held.back().target == obj && held.back().event->type() == QEvent::MouseMove) {
            held.back().event.reset(e->clone());
            return true;
        }
        if (held.size() >= kHeldMoveBound) return true;
    }
    if (held.size() >= kHeldBound) return true;
    HeldEvent h;
    h.target = obj;
    if (e->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(e);
        h.mime = std::make_unique<QMimeData>();
        if (const QMimeData* from = drop->mimeData())
            for (const QString& format : from->formats()) h.mime->setData(format, from->data(format));
        h.event = std::make_unique<QDropEvent>(drop->position(), drop->possibleActions(), h.mime.get(),
                                               drop->buttons(), drop->modifiers());
        drop->acceptProposedAction();  // the drag ends as taken; the drop is handled after the wait
    } else {
        h.event.reset(e->clone());
    }
    held.push_back(std::move(h));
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
