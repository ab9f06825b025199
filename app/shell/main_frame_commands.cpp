/*
 * Describes the menu bar, the tray menu, two toolbars and the keyboard shortcuts as constant
 * tables that tie command ids to texts, places and keys. What a command does is not decided here;
 * handlers and update rules are registered in the frame by id. Each table is built on the first
 * call of its function and handed out by reference, so callers share one copy for the life of the
 * program. AllCommandIds walks these tables and merges their ids into one list, so a command added
 * to a table appears there without further work.
 */
#include "main_frame_commands.h"

#include "resource_ids.h"

#include <set>

namespace {

MenuItemDef Cmd(int id, const char* text) { return MenuItemDef{id, text, {}}; }
// A separator has neither text nor children. A popup may also be empty, as the scheme list is, so
// a missing child list alone does not mark a separator; the text tells them apart.
MenuItemDef Sep() { return MenuItemDef{}; }
// A popup carries id 0 because it is no command itself. titleKey stays null unless the caller
// passes one, as PlayMenuDef does.
MenuItemDef Popup(const char* text, std::vector<MenuItemDef> children, const char* titleKey = nullptr)
{
    return MenuItemDef{0, text, std::move(children), titleKey};
}

} // namespace

const std::vector<MenuItemDef>& MainMenuDef()
{
    // The order of entries matters, because the frame finds popups by place. In "128/4/8" the 4 is
    // the link menu, counted from zero along the bar, and the 8 is its scheme list, with the
    // separator counted too: five commands (0 to 4), the separator (5), scan rate (6), move delay
    // (7), schemes (8). An entry inserted before one of these shifts the path. The scheme popup is
    // empty here since its rows are filled in at run time.
    static const std::vector<MenuItemDef> menu = {
        Popup("檔案(&F)", {
            Cmd(ID_FILE_NEW, "新建(&N)\tCtrl+N"),
            Cmd(ID_FILE_OPEN, "打開(&O)...\tCtrl+O"),
            Cmd(ID_FILE_SAVE, "保存(&S)...\tCtrl+S"),
            Sep(),
            Cmd(ID_FILE_MAKE_BOOK, "製作開局庫"),
            Sep(),
            Cmd(ID_APP_EXIT, "退出(&X)"),
        }),
        Popup("查看(&V)", {
            Popup("窗口", {
                Cmd(ID_PANE_RECORD, "棋譜(&H)"),
                Cmd(ID_PANE_BOOK, "開局庫&O"),
                Cmd(ID_PANE_TREE, "招法&M"),
                Cmd(ID_PANE_ENGINE, "引擎信息(&E)"),
                Cmd(ID_PANE_SEARCH, "思考細節"),
                Cmd(ID_VIEW_STATUS_BAR, "狀態欄(&S)"),
            }),
            Sep(),
            Popup("工具條", {Cmd(ID_VIEW_TOOLBAR, "工具條")}),
            Popup("背景", {
                Cmd(34020, "背景一"), Cmd(34021, "背景二"), Cmd(34022, "背景三"), Cmd(34023, "背景四"),
            }),
            Popup("棋子", {Cmd(34010, "小棋子"), Cmd(34011, "中棋子"), Cmd(34012, "大棋子")}),
            Sep(),
            Cmd(ID_THINK_BOARD, "思考小棋盤\tF7"),
            Cmd(ID_FLIP_BOARD, "翻轉棋盤"),
            Sep(),
            Cmd(ID_VIEW_TOPMOST, "總在最上面"),
        }),
        Popup("引擎", {
            Cmd(ID_SETTINGS, "設置(&S)..."),
            Cmd(ID_PONDER, "後台思考(&P)"),
            Cmd(ID_USE_BOOK, "使用開局庫\tF3"),
            Cmd(ID_ENABLE_ALL_BOOK_MOVES, "啟用開局庫所有招法"),
            Cmd(ID_RESTART_ENGINE, "重啟引擎"),
        }),
        Popup("遊戲(&G)", {
            Cmd(ID_COMPUTER_RED, "電腦紅方(&R)"),
            Cmd(ID_COMPUTER_BLACK, "電腦黑方(&B)"),
            Cmd(ID_ANALYSIS_MODE, "分析模式(&A)"),
            Sep(),
            Cmd(ID_EDIT_POSITION, "編輯局面"),
            Cmd(ID_EDIT_COPY, "複製局面"),
            Cmd(ID_COPY_GAME, "複製棋譜"),
            Cmd(ID_COPY_MOVES, "複製招法"),
            Cmd(ID_EDIT_PASTE, "粘貼局面或棋譜"),
            Sep(),
            Cmd(ID_MOVE_NOW, "立即出招(&I)\tEnter"),
            Cmd(ID_TAKE_BACK, "悔棋"),
            Sep(),
            Cmd(ID_NAV_FIRST, "開始步"),
            Cmd(ID_NAV_BACK4, "前四步"),
            Cmd(ID_NAV_BACK, "前一步\tCTRL+LEFT"),
            Cmd(ID_NAV_FORWARD, "後一步\tCTRL+RIGHT"),
            Cmd(ID_NAV_FORWARD4, "後四步"),
            Cmd(ID_NAV_LAST, "結束步"),
            Sep(),
            PlayMenuDef(),
        }),
        Popup("連線", {
            Cmd(ID_LINK_WATCH, "觀棋模式"),
            Cmd(ID_LINK_BLACK_FIRST, "連線黑先"),
            Cmd(ID_LINK_RED_FIRST, "連線紅先"),
            Cmd(ID_LINK_AUTO_CONNECT, "自動連線"),
            Cmd(ID_LINK_DISCONNECT, "斷開連線"),
            Sep(),
            Popup("掃描頻率", {Cmd(34000, "2次每秒"), Cmd(34001, "5次每秒"), Cmd(34002, "10次每秒"), Cmd(34003, "20次每秒")}),
            Popup("走子延時", {Cmd(34030, "無"), Cmd(34031, "0.1秒"), Cmd(34032, "0.5秒"), Cmd(34033, "1秒"), Cmd(34034, "2秒")}),
            Popup("方案選擇", {}),
            Cmd(ID_LINK_SCHEMES, "方案管理"),
        }),
        Popup("說明(&H)", {
            Cmd(ID_HELP_README, "說明"),
            Sep(),
            Cmd(ID_APP_ABOUT, "關於 墨翎子"),
            Cmd(ID_HELP_AUTO_UPDATE, "自動更新"),
        }),
    };
    return menu;
}

// The game menu takes a copy of this popup when MainMenuDef is first built, while callers of this
// function get the separate static object.
const MenuItemDef& PlayMenuDef()
{
    static const MenuItemDef menu = Popup("對打(&A)", {
        Cmd(ID_AUTO_NEW_GAME, "自動新開局"),
        Sep(),
        Cmd(ID_RESULT_RED_WINS, "紅勝"),
        Cmd(ID_RESULT_BLACK_WINS, "黑勝"),
        Cmd(ID_RESULT_DRAW, "和棋"),
    }, "176/0");
    return menu;
}

const std::vector<MenuItemDef>& TrayMenuDef()
{
    static const std::vector<MenuItemDef> menu = {
        Cmd(ID_TRAY_SHOW_HIDE, "隱藏/顯示墨翎"),
        Sep(),
        Cmd(ID_APP_EXIT, "退出"),
    };
    return menu;
}

// A 0 in a list is a gap between groups, not a command, so readers must skip it as AllCommandIds
// does. An unknown toolbar id yields the empty list; it is static so that the returned reference
// stays valid.
const std::vector<int>& ToolbarDef(int toolbarId)
{
    static const std::vector<int> main = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_COMPUTER_RED, ID_COMPUTER_BLACK, 0,
                                          ID_ANALYSIS_MODE, ID_MOVE_NOW, ID_BOOK_GAME_REPLAY, 0, ID_EDIT_POSITION, 0,
                                          ID_FLIP_BOARD, ID_VIEW_TOPMOST, ID_SETTINGS};
    static const std::vector<int> moves = {ID_EDIT_COPY, ID_COPY_GAME, ID_EDIT_PASTE, 0, ID_TAKE_BACK, ID_NAV_FIRST,
                                           ID_NAV_BACK4, ID_NAV_BACK, ID_NAV_FORWARD, ID_NAV_FORWARD4, ID_NAV_LAST};
    static const std::vector<int> none;
    return toolbarId == IDR_MAINFRAME ? main : toolbarId == IDR_TOOLBAR_MOVES ? moves : none;
}

const std::vector<AcceleratorDef>& AcceleratorTable()
{
    // A command may have several keys: Enter and Return are distinct keys in Qt (keypad and main
    // block), so both are listed for ID_MOVE_NOW. Some menu texts repeat their key after the tab,
    // such as F7, so changing a key here means changing that text as well.
    static const std::vector<AcceleratorDef> table = {
        {"Alt+0", ID_PANE_SEARCH}, {"Alt+1", ID_PANE_RECORD}, {"Alt+2", ID_PANE_BOOK}, {"Alt+3", ID_PANE_TREE},
        {"Alt+4", ID_PANE_ENGINE}, {"Alt+7", ID_VIEW_STATUS_BAR}, {"Ctrl+A", ID_LINK_AUTO_CONNECT},
        {"Ctrl+C", ID_EDIT_COPY}, {"Ctrl+Ins", ID_EDIT_COPY}, {"Ctrl+N", ID_FILE_NEW}, {"Ctrl+O", ID_FILE_OPEN},
        {"Ctrl+S", ID_FILE_SAVE}, {"Ctrl+V", ID_EDIT_PASTE}, {"Shift+Ins", ID_EDIT_PASTE}, {"Ctrl+W", ID_LINK_WATCH},
        {"Ctrl+Left", ID_NAV_BACK}, {"Ctrl+Right", ID_NAV_FORWARD}, {"Enter", ID_MOVE_NOW}, {"Return", ID_MOVE_NOW}, {"F1", ID_HELP_README},
        {"F2", ID_FLIP_BOARD}, {"F3", ID_USE_BOOK}, {"F4", ID_ANALYSIS_MODE}, {"F7", ID_THINK_BOARD},
        {"F12", ID_SETTINGS}, {"Ctrl+F12", ID_ENGINE_CTRL_F12},
    };
    return table;
}

// Returns the ids in ascending order without duplicates, which the set provides: ID_APP_EXIT is in
// both the main and the tray menu but comes out once. Rows added to the scheme list at run time
// are not included.
std::vector<int> AllCommandIds()
{
    std::set<int> ids;
    // The type is spelled out as std::function because the lambda calls itself by name, which auto
    // would not allow here.
    std::function<void(const std::vector<MenuItemDef>&)> walk = [&](const std::vector<MenuItemDef>& items) {
        for (const MenuItemDef& d : items) {
            // Popups have id 0 and add nothing themselves, but their children are still walked.
            if (d.id > 0) ids.insert(d.id);
            walk(d.children);
        }
    };
    walk(MainMenuDef());
    walk(TrayMenuDef());
    // The toolbars need their own pass: ID_BOOK_GAME_REPLAY, for example, is in no menu.
    for (int tb : {int(IDR_MAINFRAME), int(IDR_TOOLBAR_MOVES)})
        for (int id : ToolbarDef(tb))
            if (id) ids.insert(id);
    // Likewise, ID_ENGINE_CTRL_F12 is reachable in these tables only through its key.
    for (const AcceleratorDef& a : AcceleratorTable()) ids.insert(a.id);
    // Added by hand because none of the tables contains it.
    ids.insert(ID_TOOLS_CUSTOMIZE);
    return {ids.begin(), ids.end()};
}
