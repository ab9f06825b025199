// The commands of a pane window and its context menu. A pane maps its own
// handlers and update rules (copy, clear, locate, ...); its menu shows their
// states first, then the frame's for the commands the pane leaves to the
// frame, and any other item disabled (TrackContextMenu). The chosen command is
// posted to the pane, which runs its own handler or hands the command to the
// frame.
#pragma once

#include "main_frame_commands.h"

#include <QPoint>

#include <map>
#include <vector>

class QEvent;
class QMenu;
class QWidget;

class CPaneCommands : public ICommandTarget {
public:
    void MapPaneCommand(int id, CommandHandler handler, UpdateHandler update = {});
    bool QueryOwnCommand(int id, CCommandState& ui) const override;
    // Runs the pane's own handler when it has one and it is enabled, else
    // the frame's. False when neither ran.
    bool RunPaneCommand(int id);
    // For the pane's event(): a posted or sent WM_COMMAND is run here (true);
    // other events are left alone (false).
    bool HandleCommandEvent(QEvent* e);

private:
    std::map<int, CommandEntry> m_commands;
};

// One item of a pane's context menu: a command, or a separator (id 0).
struct PaneMenuItem {
    int id = 0;
    const char* text = nullptr;  // built-in text, UTF-8
};

// Fills menu with the items of context menu menuId; each text comes from the
// language file's "menuId/id" key, else its bare id, else the built-in text.
void FillPaneMenu(QMenu& menu, int menuId, const std::vector<PaneMenuItem>& items);
// Shows context menu menuId at globalPos for owner (a pane that is a
// CPaneCommands) and posts the chosen command to it.
void TrackPaneMenu(int menuId, const std::vector<PaneMenuItem>& items, QWidget* owner, const QPoint& globalPos);
