// What the connector needs of the desktop, in one small interface: the X
// display in the program (CXcbLinkDesktop), a scripted fake in tests.
#pragma once

#include "link_board.h"
#include "link_scheme.h"

#include <functional>
#include <memory>
#include <string>

struct LinkClientWindows {
    LinkWindow top = 0;   // the client's top-level window
    LinkWindow board = 0; // its board window (scanned and clicked)
    LinkWindow start = 0; // its "开始" button, or 0
    LinkWindow join = 0;  // its "加入" button, or 0
};

class ILinkDesktop {
public:
    virtual ~ILinkDesktop() = default;

    // The client of the scheme; false (out untouched) when none is found.
    virtual bool FindClient(const LinkScheme& scheme, LinkClientWindows& out) = 0;
    virtual bool WindowExists(LinkWindow window) = 0;
    // 90 cells of the board window in display order (ReadScreenBoard).
    virtual bool ReadCells(const LinkScheme& scheme, LinkWindow board, int cells[90]) = 0;
    // The client's topmost pop-up, or 0; asking it to close.
    virtual LinkWindow FindPopup(LinkWindow top) = 0;
    virtual void ClosePopup(LinkWindow popup) = 0;
    // A button is enabled while it is viewable.
    virtual bool ButtonViewable(LinkWindow button) = 0;
    // Title of a top-level window (UTF-8).
    virtual std::string WindowTitle(LinkWindow window) = 0;
    // A click at the button's centre, as synthetic events without a check.
    virtual void ClickButton(LinkWindow button) = 0;
    virtual void Raise(LinkWindow top) = 0;
    // The point (board-window coordinates) shows the board window itself.
    virtual bool PointOverBoard(LinkWindow board, LinkPoint point) = 0;
    // Clicks from and then to into the board window in a LinkSendMode.
    // Points outside the board window are never clicked (false). A send
    // that waits (the real pointer's) handles the program's events while it
    // waits and asks goOn (when given) after each wait: false, and nothing
    // more is pressed.
    virtual bool ClickPoints(LinkWindow board, LinkPoint from, LinkPoint to, int mode,
                             const std::function<bool()>& goOn = {}) = 0;
    // Lets the display catch up for about ms, the program's events handled
    // meanwhile (a fake returns at once).
    virtual void Pause(int ms) = 0;
    // The program's main window is now this X window (it gets a new one
    // when Always on Top is switched): never taken for a client.
    virtual void SetOwnWindow(LinkWindow window) {}
};

// The desktop of the link's X connection. ownWindow is the program's main
// window (never taken for a client), 0 when it has none on X.
std::unique_ptr<ILinkDesktop> MakeXcbLinkDesktop(LinkWindow ownWindow);
