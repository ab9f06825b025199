// The messages the link's connector sends to the main window.
#pragma once

enum : unsigned {
    WM_LINK_GAME_START = 0x800, // text: the FEN of the new game; lParam: orientation (1 black at the bottom)
    WM_LINK_MOVE = 0x801,       // wParam: the opponent's move
    WM_LINK_STOP = 0x802,       // the link has stopped
    WM_LINK_LOST = 0x803,       // the client's board has read for a while as no position of the game
};
