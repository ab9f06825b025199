#include "time_frame.h"

#include "board_view.h"
#include "main_frame.h"
#include "time_page.h"

#include <QObject>

namespace {

// Holds the frame's time control; a child of the frame, so it lives and dies
// with it.
class CTimeControlHolder : public QObject {
public:
    explicit CTimeControlHolder(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("TimeControl")); }
    CTimeControl control;
};

// Points the time control at the board view's clocks (none before the view exists).
CTimeControl& Attached(CMainFrame& frame)
{
    CTimeControl& tc = FrameTimeControl(frame);
    CBoardView* view = frame.m_pBoardView;
    if (view && view->m_redClock && view->m_blackClock)
        tc.AttachClocks(view->m_redClock, view->m_blackClock);
    else
        tc.AttachClocks(nullptr, nullptr);
    return tc;
}

}  // namespace

CTimeControl& FrameTimeControl(CMainFrame& frame)
{
    auto* holder = frame.findChild<CTimeControlHolder*>(QStringLiteral("TimeControl"), Qt::FindDirectChildrenOnly);
    if (!holder) holder = new CTimeControlHolder(&frame);
    return holder->control;
}

void CMainFrame::LoadTimeSettings()
{
    TraceStep("frame:LoadTimeSettings");
    CTimeControl& tc = FrameTimeControl(*this);
    tc.LoadTimeSettings();
    m_followBookCount = tc.Settings().followBookCount;
}

void CMainFrame::ApplyTimeSettings(const char*)
{
    TraceStep("app:ApplyTimeSettings");
    CTimeControl& tc = Attached(*this);
    tc.ApplyTimeSettings();
    m_followBookCount = tc.Settings().followBookCount;
}

void ApplyTimeSettings(CMainFrame& frame, const CTimePage& page)
{
    CTimeControl& tc = Attached(frame);
    tc.ApplyTimeSettings(&page.OpeningValues());
    frame.m_followBookCount = tc.Settings().followBookCount;
}

std::string BuildGoCommand(CMainFrame& frame, int side)
{
    CTimeControl& tc = Attached(frame);
    tc.SetEarlyMoveCounter(frame.m_earlyMoveCounter);
    std::string line = tc.BuildGoCommand(
        side, {frame.m_game.moveCount, frame.m_computerRed != 0, frame.m_computerBlack != 0});
    frame.m_earlyMoveCounter = tc.EarlyMoveCounter();
    return line;
}

void RunClocksAfterMove(CMainFrame& frame, int mover)
{
    const bool computer = mover == 0 ? frame.m_computerRed != 0 : frame.m_computerBlack != 0;
    Attached(frame).RunClocksAfterMove(mover, computer);
}

void StopBothClocks(CMainFrame& frame) { Attached(frame).StopBothClocks(); }
