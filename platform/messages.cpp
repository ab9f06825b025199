#include "messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <map>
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

CCommandDiscardingPump::CCommandDiscardingPump()
{
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

CCommandDiscardingPump::~CCommandDiscardingPump()
{
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool CCommandDiscardingPump::eventFilter(QObject* obj, QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Drop:
        ++m_dropped;
        return true;
    default:
        break;
    }
    if (IsCommandEvent(e)) {
        ++m_dropped;
        return true;
    }
    return QObject::eventFilter(obj, e);
}

void CCommandDiscardingPump::PumpWaiting()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CCommandDiscardingPump::PumpFor(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (t.elapsed() < ms) QThread::msleep(1);
    } while (t.elapsed() < ms);
}
