// Command, string and window ids of the main program. The numbers are the
// program's own: handlers, the language files and the layout file use them.
#pragma once

// Standard commands: file, edit, about, exit, and the toolbar and status-bar toggles.
enum : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_EDIT_COPY = 57634,
    ID_EDIT_PASTE = 57637,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};

// The program's commands.
enum : int {
    ID_NAV_FIRST = 32772,          // 開始步
    ID_NAV_LAST = 32773,           // 結束步
    ID_NAV_BACK4 = 32774,          // 前四步
    ID_NAV_BACK = 32775,           // 前一步
    ID_NAV_FORWARD = 32776,        // 後一步
    ID_NAV_FORWARD4 = 32777,       // 後四步
    ID_COPY_GAME = 32780,          // 複製棋譜
    ID_FLIP_BOARD = 32788,         // 翻轉棋盤
    ID_COMPUTER_RED = 32789,
    ID_COMPUTER_BLACK = 32790,
    ID_MOVE_NOW = 32792,
    ID_ANALYSIS_MODE = 32793,
    ID_PONDER = 32794,
    ID_USE_BOOK = 32795,
    ID_SETTINGS = 32796,
    ID_VIEW_TOPMOST = 32808,
    ID_AUTO_NEW_GAME_UPDATE = 32811,
    ID_TAKE_BACK = 32813,
    ID_TREE_CHECK_ALL = 32819,     // the move tree: every item checked
    ID_TREE_UNCHECK_ALL = 32820,   // the move tree: every item unchecked
    ID_BOOK_ADD = 32828,           // 添加到開局庫 (move tree, board Ctrl+click)
    ID_RECORD_LOCATE = 32830,      // 定位 (record pane)
    ID_RECORD_EXPORT = 32832,      // 導出... (record pane)
    ID_EDIT_POSITION = 32835,
    ID_PANE_CLEAR = 32842,         // 清空 (engine-output pane)
    ID_HELP_README = 32837,
    ID_FILE_MAKE_BOOK = 32843,
    ID_THINK_BOARD = 32848,
    ID_BOOK_GAME_REPLAY = 32857,
    ID_TREE_PLAY_MOVE = 32860,     // 選擇走棋 (move tree)
    ID_PANE_RECORD = 32861,        // 棋譜
    ID_PANE_BOOK = 32862,          // 開局庫
    ID_PANE_TREE = 32863,          // 招法
    ID_PANE_ENGINE = 32864,        // 引擎輸出
    ID_PANE_SEARCH = 32865,        // 思考細節
    ID_ENABLE_ALL_BOOK_MOVES = 32871,
    ID_COPY_MOVES = 32872,
    ID_AUTO_NEW_GAME = 32873,
    ID_ENGINE_CTRL_F12 = 32874,
    ID_RESULT_RED_WINS = 32875,
    ID_RESULT_BLACK_WINS = 32876,
    ID_RESULT_DRAW = 32877,
    ID_SMALL_BOARD = 32878,
    ID_LINK_SCHEMES = 32879,
    ID_LINK_RED_FIRST = 32881,
    ID_LINK_WATCH = 32882,
    ID_LINK_BLACK_FIRST = 32883,
    ID_LINK_DISCONNECT = 32884,
    ID_LINK_AUTO_CONNECT = 32885,
    ID_HELP_AUTO_UPDATE = 32887,
    ID_TRAY_SHOW_HIDE = 32888,
    ID_RESTART_ENGINE = 32889,
    ID_SCAN_RATE_FIRST = 34000,    // 34000-34003
    ID_SCAN_RATE_LAST = 34003,
    ID_PIECE_SIZE_FIRST = 34010,   // 34010-34012 shown (range 34010-34019)
    ID_PIECE_SIZE_LAST = 34012,
    ID_BACKGROUND_FIRST = 34020,   // 34020-34023 shown (range 34020-34029)
    ID_BACKGROUND_LAST = 34023,
    ID_MOVE_DELAY_FIRST = 34030,   // 34030-34034
    ID_MOVE_DELAY_LAST = 34034,
    ID_LINK_SCHEME_FIRST = 34100,  // 34100-34199, filled at run time
    ID_LINK_SCHEME_LAST = 34199,
    ID_TOOLS_CUSTOMIZE = 35001,
};

// Resources.
enum : int {
    IDR_MAINFRAME = 128,           // menu, toolbar, accelerators, icon, document string
    IDR_TOOLBAR_MOVES = 161,       // second toolbar 走棋
    IDR_TRAY_MENU = 178,
    IDR_RECORD_MENU = 131,         // the record pane's context menu
    IDR_ENGINE_PANE_MENU = 132,    // the engine-output pane's context menu
    IDR_SEARCH_INFO_MENU = 172,    // the search list's context menu
    IDD_RECORD_PANE = 107,
    IDD_THINK_BOARD = 114,
    IDC_RECORD_LIST = 1032,
    IDC_THINK_LIST = 1054,
    IDC_THINK_COPY = 1058,
    IDC_THINK_TRACK = 1079,
    IDC_SEARCH_INFO_LIST = 254,
    IDC_ENGINE_PANE = 255,
    IDR_TREE_MENU = 130,           // the move tree's context menu
    IDD_MOVE_TREE_PANE = 104,
    IDD_ABOUTBOX = 100,
    ID_INDICATOR_ENGINE = 1010,    // status-bar pane
    IDW_STATUS_BAR = 59393,
};

// Strings.
enum : int {
    IDS_TOOLBAR_MAIN = 1001,       // 工具條
    IDS_TOOLBAR_MOVES = 1002,      // 走棋
    IDS_MENUBAR = 1003,            // 菜單
    IDS_ENGINE_INFO = 1010,        // 引擎信息
    IDS_COLUMN_BOUND = 1012,       // 類型
    IDS_COLUMN_ROUND = 21451,      // 回合; 21451-21457 the record columns
    IDS_COLUMN_MOVE = 21452,       // 棋步
    IDS_COLUMN_SCORE = 21453,      // 分數
    IDS_COLUMN_DEPTH = 21454,      // 層數
    IDS_COLUMN_TIME = 21455,       // 時間
    IDS_COLUMN_REVIEW_MOVE = 21456,   // 復盤棋步
    IDS_COLUMN_REVIEW_SCORE = 21457,  // 復盤分數
    IDS_MOVE_INFO = 21488,         // 棋步信息
    IDS_LINE_PROGRESS = 129,
    IDS_LINE_130 = 130,
    IDS_LINE_131 = 131,
    IDS_LINE_PEER = 132,
    IDS_SAVE_FILE_FAILED = 133,    // 保存文件失敗，...
    IDS_ALL_COMMANDS = 9169,
    IDS_NEW_MENU = 9162,
    IDS_BUILTIN_MENUS = 9174,
    IDS_RED = 22455,
    IDS_BLACK = 22456,
    IDS_NOTICE = 21458,            // 提示
    IDS_ERROR = 21459,             // 錯誤
    IDS_HASH_TOO_SMALL = 21462,
    IDS_PGN_PARSE_ERROR = 21468,   // 解析PGN命令時出現錯誤，...
    IDS_OPEN_FILTER = 21480,       // the open dialog's filter: "desc|pat;pat|..."
    IDS_OPEN_FAILED = 21481,       // 打開文件失敗。
    IDS_WORD_WINS = 21483,         // 勝 (exported file names)
    IDS_BOOK_MOVE_LISTED = 21486,  // '%s'已經在開局庫中。
    IDS_BOOK_ADD_MOVE = 21487,     // 添加開局棋步
    IDS_EDIT_NEEDS_KINGS = 21496,  // a set-up position without both kings
    IDS_NEW_SCHEME = 21491,        // 新方案 (empty: "New%d")
    IDS_SCHEME_NAME = 21492,       // 方案名稱 (the scheme list's column)
    IDS_TOO_MANY_SCHEMES = 21493,  // 太多連線方案，...
    IDS_LINK_NO_DISPLAY = 21510,   // 沒有 X 顯示，不能連線。
    IDS_ARCHIVE_FAILED = 21511,    // 棋局存檔失敗：%1 (%2): the archive path and the reason
    IDS_UNREADABLE_NOT_KEPT = 21512, // 無法保留不能讀取的 LastGame.pgn
    IDS_BAD_POSITION = 21513,      // 局面有誤：%1: the position text that does not read
    IDS_LINK_LOST = 21514,         // 連線讀不出對方棋盤上的本局局面……: what to do
    IDS_SAVE_INFO = 22454,         // 保存信息
    IDS_CHOOSE_FOLDER = 22457,     // 請選擇保存目錄
    IDS_RESULT = 22458,            // 結果
    IDS_RESULT_RED_WINS = 22459,   // 紅勝
    IDS_RESULT_DRAW = 22460,       // 和棋
    IDS_RESULT_BLACK_WINS = 22461, // 黑勝
    IDS_RESULT_UNKNOWN = 22462,    // 未知
    IDS_ENTER_RED_NAME = 22463,    // 請輸入紅方名字
    IDS_ENTER_BLACK_NAME = 22464,  // 請輸入黑方名字
    IDS_BIG5_NUMERALS = 22471,
    IDS_BIG5_DIRECTIONS = 22472,
    IDS_BIG5_RED_PIECES = 22473,
    IDS_BIG5_BLACK_PIECES = 22474,
    IDS_BIG5_POSITIONS = 22475,
    IDS_BIG5_DIGITS = 22476,
    IDS_OLE_INIT_FAILED = 41446,
    IDS_APP_TITLE = 57344,         // Velmora Chess
    IDS_ABOUT_VERSION = 1045,
};

// Messages of the main window (posted or sent with PostMessage/SendMessage).
enum : unsigned {
    WM_REPAINT_BOARD = 0x500,
    WM_HIGHLIGHT_SQUARE = 0x506,
    WM_ENGINE_TEXT = 0x507,
    WM_CLEAR_THINK_LIST = 0x508,
    WM_ENGINE_LINE = 0x7E8,
};
// The board link's WM_LINK_GAME_START, WM_LINK_MOVE, WM_LINK_STOP and WM_LINK_LOST.
#include "link_messages.h"
