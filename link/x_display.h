// The link's own connection to the X display (XCB, with XTest for real
// pointer clicks) and the window-tree, pixel and click requests built on it.
//
// The connection is opened on first use from DISPLAY and is not shared with
// Qt, so it works under any Qt platform and its errors stay here. Every
// request is checked or answered; nothing here waits for another program
// beyond one reply. With no display every function fails quietly
// (LinkDisplayAvailable says so).
#pragma once

#include "link_board.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// True when the display can be reached (connects on first use; after a lost
// connection, tries again at most once a second).
bool LinkDisplayAvailable();
// Drops the connection; the next use connects to displayName (nullptr: the
// DISPLAY variable). For tests and for a program that changes display.
void ResetLinkDisplay(const char* displayName = nullptr);
// Errors that reached the connection unasked (none are expected: every
// request is checked). For tests.
int LinkUnexpectedXErrors();

// The main program's own top-level window (never taken for a client); 0 when
// it has none on this display.
void SetLinkOwnWindow(LinkWindow window);
LinkWindow LinkOwnWindow();

LinkWindow LinkRootWindow();

struct LinkRect {
    std::int32_t x;      // in the parent's coordinates
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
};

// --- the window tree ---
// The top-level windows, top of the stacking order first. Under a
// reparenting window manager a top-level window is the client window (the
// one holding WM_STATE) inside the manager's frame.
std::vector<LinkWindow> LinkTopLevelWindows();
// The top-level window that holds window (itself when it is one); 0 when
// window is the root or unknown.
LinkWindow LinkTopLevelOf(LinkWindow window);
// The window's descendants, depth first, each window's children from the
// top of the stacking order down; at most maxCount windows.
std::vector<LinkWindow> LinkDescendants(LinkWindow window, int maxCount = 1024);
bool LinkWindowExists(LinkWindow window);
bool LinkWindowViewable(LinkWindow window);
// _NET_WM_NAME, else WM_NAME; at most 1023 bytes ("" when none).
std::string LinkWindowTitle(LinkWindow window);
bool LinkWindowGeometry(LinkWindow window, LinkRect& out);
// A point of one window in another's coordinates.
bool LinkTranslatePoint(LinkWindow from, LinkWindow to, LinkPoint in, LinkPoint& out);
// The deepest mapped window at a point of the root window (the root when no
// window is there; 0 on failure). path, when given, receives the windows
// from the root's child down to it.
LinkWindow LinkWindowAt(LinkPoint rootPoint, std::vector<LinkWindow>* path = nullptr);
// The pointer's position on the root window.
bool LinkPointerPosition(LinkPoint& out);

// The client's topmost viewable pop-up: a top-level window whose
// WM_TRANSIENT_FOR is top. 0 when there is none.
LinkWindow LinkFindPopup(LinkWindow top);
// Asks a pop-up to close itself (WM_DELETE_WINDOW) when it takes that
// request; never destroys another program's window. True when asked.
bool LinkClosePopup(LinkWindow popup);
// Brings a top-level window to the top: through the window manager when it
// offers _NET_ACTIVE_WINDOW, else by restacking it.
bool LinkRaiseWindow(LinkWindow top);

// --- pixels ---
// Signatures (LinkSignature of the block normalised to B,G,R,0) of count
// 8 x 16 blocks whose top-left corners are points, in window coordinates.
// All blocks are asked for at once and answered in one round trip. False
// when any block cannot be read (window unmapped, block outside the window
// or the screen, a visual other than 24 or 32 bits deep).
bool LinkReadBlockSignatures(LinkWindow window, const LinkPoint* points, int count, std::uint32_t* signatures);
// A rectangle of the window as B,G,R,0 pixels (0x00RRGGBB values), row by row.
bool LinkReadImage(LinkWindow window, LinkRect rect, std::vector<std::uint32_t>& pixels);

// --- clicks ---
// A left click (press, then release) at a point of window sent as synthetic
// events to the window's owner. checked: each send is confirmed, and the
// failed steps are returned as bits (1 press, 2 release); otherwise 0.
int LinkSyntheticClick(LinkWindow window, LinkPoint point, bool checked);
// How a run of real clicks ended.
enum class LinkClickEnd {
    Done,          // every click was pressed, released and seen through
    Unavailable,   // no display, no XTest, or a point not on the screen
    NotAtPoint,    // the pointer did not get to the point
    NotOverWindow, // at the point another window lies over the target
    PointerBusy,   // another program holds the pointer: a grab, a frozen pointer or a button held down
    NotProcessed,  // a press and its release were sent but not seen through
    RequestFailed, // the display refused a request
};
const char* LinkClickEndText(LinkClickEnd end);

struct LinkClicksResult {
    LinkClickEnd end = LinkClickEnd::Unavailable;
    int clicked = 0; // clicks pressed, released and seen through
};

// How long one step of a real click may take to be confirmed.
constexpr int kLinkClickStepMs = 300;

// Real left clicks through XTest at each point (window coordinates), one
// after the other; each is done and confirmed before the next:
//  1. the pointer is moved to the point; before anything is pressed the
//     pointer must report that point, no button down, window (or one of its
//     descendants) must be the window under it, and nobody may hold the
//     pointer (a grab of our own is tried and let go at once: it fails while
//     another program's grab is active or the pointer is frozen);
//  2. the press and its release are sent and their requests checked (a
//     round trip);
//  3. the click is seen through when the pointer shows no button down and
//     the grab test succeeds again: a window manager's grab that froze the
//     pointer on the press has let it go, and the events it held back
//     have been delivered.
// A step not confirmed within stepMs ends the run: nothing more is pressed.
// Whatever happened, the pointer is then moved back where it was. A press
// is always followed by its release. Waits are bounded by stepMs per step.
LinkClicksResult LinkRealClicks(LinkWindow window, const LinkPoint* points, int count, int stepMs = kLinkClickStepMs);
