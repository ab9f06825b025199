// The built-in texts of the panes (column titles, captions), registered with
// the string table once; a language file replaces them by id.
#pragma once

void RegisterPaneStrings();
