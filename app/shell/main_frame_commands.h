// The command surface of the main window: update records, handler types and
// the tables of the menu bar, the toolbars, the accelerators and the tray menu.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

// What an update rule decides for one command: enabled, checked, its text.
struct CCommandState {
    int id = 0;
    bool enabled = true;
    int check = 0;      // 0 unchecked, 1 checked
    QString text;       // empty: keep the item's text
    void Enable(bool on = true) { enabled = on; }
    void SetCheck(int c = 1) { check = c; }
    void SetText(const QString& t) { text = t; }
};

using CommandHandler = std::function<void()>;
using UpdateHandler = std::function<void(CCommandState&)>;

struct CommandEntry {
    CommandHandler handler;
    UpdateHandler update;
};

// A window with commands of its own (a pane). Its context menus ask it before
// the frame (TrackContextMenu), and the chosen command is posted to it.
class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    // True when the target has a handler or an update rule for id; ui then
    // holds its verdict.
    virtual bool QueryOwnCommand(int id, CCommandState& ui) const = 0;
};

// One item of a menu table: a command (id > 0), a separator (id 0 and no
// text) or a popup (children).
struct MenuItemDef {
    int id = 0;
    const char* text = nullptr;   // built-in Traditional Chinese, UTF-8
    std::vector<MenuItemDef> children;
    // The language key of a popup's title when the popup is a menu of its
    // own shown in several places ("176/0"); else its place in the menu.
    const char* titleKey = nullptr;
    bool IsSeparator() const { return id == 0 && !text; }
    bool IsPopup() const { return id == 0 && text; }
};

// Menu 128, the menu bar.
const std::vector<MenuItemDef>& MainMenuDef();
// Menu 176, its one popup "對打(&A)": the automatic new game and the
// results. The Game menu and the board's context menu carry it.
const MenuItemDef& PlayMenuDef();
// Menu 178 "TRAY".
const std::vector<MenuItemDef>& TrayMenuDef();
// Toolbars 128 and 161: command ids, 0 for a separator.
const std::vector<int>& ToolbarDef(int toolbarId);

struct AcceleratorDef {
    const char* key;   // QKeySequence text
    int id;
};
// Table 128.
const std::vector<AcceleratorDef>& AcceleratorTable();

// Every command id the menus, toolbars and accelerators carry.
std::vector<int> AllCommandIds();
