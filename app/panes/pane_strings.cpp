/*
 * Hands the string table the panes' built-in column titles and caption by id; the record pane
 * calls it before it looks its titles up.
 */
#include "pane_strings.h"

#include "res_strings.h"
#include "resource_ids.h"

void RegisterPaneStrings()
{
    // The static is initialised on the first call only, so later calls register nothing.
    static const bool done = [] {
        RegisterBuiltInString(IDS_COLUMN_BOUND, "類型");
        RegisterBuiltInString(IDS_COLUMN_ROUND, "回合");
        RegisterBuiltInString(IDS_COLUMN_MOVE, "棋步");
        RegisterBuiltInString(IDS_COLUMN_SCORE, "分數");
        RegisterBuiltInString(IDS_COLUMN_DEPTH, "層數");
        RegisterBuiltInString(IDS_COLUMN_TIME, "時間");
        RegisterBuiltInString(IDS_COLUMN_REVIEW_MOVE, "復盤棋步");
        RegisterBuiltInString(IDS_COLUMN_REVIEW_SCORE, "復盤分數");
        RegisterBuiltInString(IDS_MOVE_INFO, "棋步信息");
        return true;
    }();
    (void)done;
}
