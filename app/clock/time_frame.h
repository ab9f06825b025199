// The main window's time control. The frame's LoadTimeSettings and
// ApplyTimeSettings steps are defined in time_frame.cpp; the frame's one
// CTimeControl lives as a child object of the frame and reaches the board
// view's two clocks once the view exists.
//
//   CMainFrame::LoadTimeSettings()          constructor: reads TIME (and
//                                           SETTINGS/FollowBookCount into m_followBookCount)
//   CMainFrame::ApplyTimeSettings(nullptr)  start-up and every new game: clocks reset
//   ApplyTimeSettings(frame, page)          after the settings sheet's OK when
//                                           page.IsPageModified()
//   BuildGoCommand(frame, side)             the go line for a search of side (0 red,
//                                           1 black); uses and counts m_earlyMoveCounter
//   RunClocksAfterMove(frame, mover)        after a played move: mover's clock stops
//                                           with its increment, the other's starts
//   StopBothClocks(frame)                   end of game, analysis or computer sides off
#pragma once

#include "time_control.h"

#include <string>

class CMainFrame;
class CTimePage;

CTimeControl& FrameTimeControl(CMainFrame& frame);
void ApplyTimeSettings(CMainFrame& frame, const CTimePage& page);
std::string BuildGoCommand(CMainFrame& frame, int side);
void RunClocksAfterMove(CMainFrame& frame, int mover);
void StopBothClocks(CMainFrame& frame);
