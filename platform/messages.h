// Messages between threads and windows. A posted message is a queued Qt event
// that owns its payload (no manual freeing); a sent message is delivered at
// once on the receiver's thread. Every message has a fixed number
// (WM_ENGINE_LINE 0x7E8, ...) that senders and handlers share.
#pragma once

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

// General message numbers the program uses.
enum : unsigned {
    WM_COMMAND = 0x0111,
    WM_TIMER = 0x0113,
    WM_COPYDATA = 0x004A,
    WM_CLOSE = 0x0010,
    WM_USER = 0x0400,
};

struct CMessage {
    unsigned msg = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::string text;   // owned payload (engine line, peer command, FEN ...)
};

// The event that carries a CMessage.
class CMessageEvent : public QEvent {
public:
    explicit CMessageEvent(CMessage m) : QEvent(EventType()), message(std::move(m)) {}
    static QEvent::Type EventType();
    CMessage message;
};

// Queues a message for target (any thread may call it). Returns false when
// there is no target.
bool PostMessage(QObject* target, unsigned msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0, std::string text = {});
// Queues WM_COMMAND with the command id (lParam 0).
bool PostCommand(QObject* target, int commandId);
// Delivers a message at once and returns whether the receiver accepted it.
// From another thread the caller waits until the receiver's thread handled it.
bool SendMessage(QObject* target, unsigned msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0, std::string text = {});

// A process-wide number for a named message, the same for the same name
// (0xC000 and up).
unsigned RegisterWindowMessage(const char* name);

// True when the event is a posted or sent WM_COMMAND.
bool IsCommandEvent(const QEvent* e);

// Waits run through this pump go on painting, running timers, taking engine
// lines and answering the window system (a close request is handled at
// once), and discard every posted command they meet. The user's input met
// during a wait (mouse, wheel, keys, drops) is held, in order, as the window
// system reported it, and handed back through the window system's input
// path once the outermost wait has ended: nothing the user does starts a
// move, a search or a command inside the wait, and every click and key then
// does what it would have done right after the wait (shortcuts are matched
// when the key is handed over, a click counts where it was pressed and
// released, a modal window opened by one of them keeps the rest from the
// windows behind it, and no press is kept without its release). A key held
// down in a wait is kept as its press, at most one autorepeat and its
// release, so that the window settles once the key is let go; a key whose
// window is gone by then goes nowhere.
class CInputHoldingPump : public QObject {
public:
    CInputHoldingPump();
    ~CInputHoldingPump() override;
    // Handles what is waiting now.
    void PumpWaiting();
    // Handles events for about ms milliseconds.
    void PumpFor(int ms);
    // Number of commands this pump discarded.
    int Dropped() const { return m_dropped; }
    // Input events held and not yet handled.
    static int HeldInput();
    // Lets go of every held input event (the window they were for is
    // closing).
    static void DropHeldInput();
    // Brings the enabled state of the commands up to date; run when the
    // outermost wait ends and before each held input event is handed over,
    // so that a click or key finds the commands as they are then.
    static void SetCommandStateUpdate(std::function<void()> update);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    int m_dropped = 0;
};
