// The one place where the frame makes the windows of its docked panes and
// wires them to itself. Each pane is its own class (panes/, link/, ...) over
// the models and the frame's public interface; here it is created, put into
// its docking pane with SetPaneWidget and given the plugs it serves.
#include "main_frame.h"

void CMainFrame::CreatePaneWindows()
{
}
