// What the Link menu's handlers share with the connector's glue and tests:
// the periods behind the scan-rate and move-delay choices, and the check for
// an X display the link needs.
#pragma once

#include <functional>

// Scan period of scan-rate choice 0..3 (500, 200, 100, 50 ms); 0 for another index.
int LinkScanPeriodMs(int index);
// Move delay of choice 0..4 (0, 100, 500, 1000, 2000 ms); -1 for another index.
int LinkMoveDelayMs(int index);

// True when the link can reach an X display (LinkDisplayAvailable unless a
// test replaced the check; an empty function restores it).
bool LinkCanStart();
void SetLinkDisplayCheck(std::function<bool()> check);
