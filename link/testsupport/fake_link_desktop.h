// A scripted desktop for tests of the connector and of the main window's
// link: one client whose board shows whatever the test puts on it, and a
// record of every click, raise and pop-up close.
#pragma once

#include "link_desktop.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class CFakeLinkDesktop : public ILinkDesktop {
public:
    struct Click {
        LinkWindow board;
        LinkPoint from;
        LinkPoint to;
        int mode;
    };

    // The client's windows; found is false until Present().
    LinkClientWindows windows{1, 2, 0, 0};
    bool present = false;   // FindClient finds it
    bool boardExists = true; // WindowExists(board)
    bool readFails = false;  // ReadCells fails
    int cells[90];           // what the board shows, display order
    int reads = 0;           // ReadCells calls
    int finds = 0;           // FindClient calls

    LinkWindow popup = 0;    // the client's pop-up
    std::vector<LinkWindow> closedPopups;
    std::map<LinkWindow, bool> viewable; // buttons
    std::map<LinkWindow, std::string> titles;
    std::vector<LinkWindow> buttonClicks;

    bool covered = false;      // PointOverBoard answers false
    bool raiseUncovers = true; // Raise clears covered
    int raises = 0;
    int pausedMs = 0;
    // Called in each Pause, as the program's events handled while a send waits.
    std::function<void(int ms)> onPause;
    std::vector<Click> clicks;
    // Called after each ClickPoints (e.g. to show the clicked move).
    std::function<void(const Click&)> onClick;
    // ClickPoints waits (Pause, then asks goOn) before each of its two
    // presses, as the real pointer's run does: presses counts the presses
    // made, and a run that stops before its second press is not in clicks.
    bool clickWaits = false;
    int presses = 0;

    CFakeLinkDesktop();

    // Puts a client on the desktop (found by FindClient), with buttons when
    // start/join are not 0.
    void Present(LinkWindow start = 0, LinkWindow join = 0);
    // The board shows a position: the pictures of its pieces at their
    // places, turned when flip is 1 (black at the bottom). The scheme's
    // signature index of a piece is its letter index (pictures calibrated
    // with red at the bottom).
    void Show(const char* fen, int flip);
    // The square (x 3..11, y 3..12) under a click point of a scheme, or 0.
    static int PointToSquare(const LinkScheme& scheme, LinkPoint p, int flip);

    bool FindClient(const LinkScheme& scheme, LinkClientWindows& out) override;
    bool WindowExists(LinkWindow window) override;
    bool ReadCells(const LinkScheme& scheme, LinkWindow board, int out[90]) override;
    LinkWindow FindPopup(LinkWindow top) override;
    void ClosePopup(LinkWindow window) override;
    bool ButtonViewable(LinkWindow button) override;
    std::string WindowTitle(LinkWindow window) override;
    void ClickButton(LinkWindow button) override;
    void Raise(LinkWindow top) override;
    bool PointOverBoard(LinkWindow board, LinkPoint point) override;
    bool ClickPoints(LinkWindow board, LinkPoint from, LinkPoint to, int mode,
                     const std::function<bool()>& goOn = {}) override;
    void Pause(int ms) override;
};

// A scheme whose geometry suits PointToSquare: board at (10, 10), cell 40.
LinkScheme FakeLinkScheme(const char* name = "fake", int sendMode = 2);
