// The frame's side of the thinking board.
#include "main_frame.h"

void CMainFrame::ShowThinkBoard(const QString&, const std::string&, std::uint32_t, std::uint32_t) {}

void CMainFrame::ShowSmallBoard(const QString&, const CBoardState*, std::uint32_t, std::uint32_t) {}
