// Stand-in for the link-scheme manager until its dialog is built: opening
// it does nothing.
#include "link_scheme_manager.h"

void OpenLinkSchemeManager(CMainFrame&) {}
