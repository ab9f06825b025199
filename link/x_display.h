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
#include <functional>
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
// The part of a viewable window's inside that its ancestors and the screen
// leave showing, in the window's coordinates (windows lying over it are not
// taken off). False when the window is not viewable or none of it shows.
bool LinkVisibleArea(LinkWindow window, LinkRect& out);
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
    NotAtPoint,    // the pointer did not stay at the point through the click
    NotOverWindow, // the point is not on the window's visible part (another window lies over it, or it is clipped)
    PointerBusy,   // another program holds the pointer: a grab, a frozen pointer or a button held down
    NotProcessed,  // a press and its release were sent but not seen through
    RequestFailed, // the display refused a request
    BoardMoved,    // the window did not keep still before a click, or moved while another program held the press back
    Stopped,       // the caller's wait asked for no more clicks
};
const char* LinkClickEndText(LinkClickEnd end);

struct LinkClicksResult {
    LinkClickEnd end = LinkClickEnd::Unavailable;
    int clicked = 0; // clicks pressed, released and seen through
};

// How long one step of a real click may take to be confirmed.
constexpr int kLinkClickStepMs = 300;

// A pause of about ms milliseconds inside a run of real clicks (the program
// may handle its events meanwhile); false asks the run to press nothing more.
using LinkClickWait = std::function<bool(int ms)>;

// Real left clicks through XTest at each point (window coordinates), one
// after the other; each is done and confirmed before the next:
//  1. nobody may hold the pointer and no button may be down (waited for, at
//     most stepMs); otherwise the pointer is not moved at all;
//  2. one step with the X server held (a server grab, so that no other
//     program's request, a window manager's included, is handled in
//     between; it lasts a few round trips and never waits on another
//     program): the pointer is checked again (no button down, nobody
//     holding it), the point is converted to screen coordinates from the
//     window's position at that moment, and it must lie on the window's
//     visible part (window or one of its descendants under it, inside the
//     screen); only then is the pointer moved there, found there, pressed
//     and released, and found there still;
//  3. the click is seen through when the pointer shows no button down and
//     nobody holds it: a window manager's grab that froze the pointer on
//     the press has let it go, and the events it held back have been
//     delivered. A press held back like that is delivered where the window
//     is when it is let go: when the window moved meanwhile, the run stops
//     (BoardMoved), so that a second click never follows a first that may
//     have gone elsewhere.
// A step not confirmed within stepMs ends the run: nothing more is pressed.
// Afterwards the pointer goes back to where the user last had it, but only
// when it is still where the run put it, with no button down and nobody
// holding it. A press is always followed by its release. The waits (wait,
// by default a sleep) are bounded by stepMs per step.
LinkClicksResult LinkRealClicks(LinkWindow window, const LinkPoint* points, int count, int stepMs = kLinkClickStepMs,
                                const LinkClickWait& wait = {});
