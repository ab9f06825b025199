// The link-scheme manager, opened from the Link menu's "方案管理": the user
// edits the table of link schemes (connect.bin) and calibrates a scheme on
// another client's board. The frame checks for an X display before it
// calls this; the call returns when the manager closes.
#pragma once

class CMainFrame;

void OpenLinkSchemeManager(CMainFrame& frame);
