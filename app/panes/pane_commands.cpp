/*
 * Keeps a map from command id to handler and update rule, and uses it both for an item's state and
 * for what runs when it is chosen. A choice comes back to the pane as a command event, which
 * HandleCommandEvent unpacks and RunPaneCommand runs here or hands to the frame. An id found in
 * the map is not handed on, even when it is disabled.
 */
#include "pane_commands.h"

#include "kovelmora_app.h"
#include "main_frame.h"
#include "messages.h"
#include "res_strings.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

void CPaneCommands::MapPaneCommand(int id, CommandHandler handler, UpdateHandler update)
{
    // The entry is made on first use, and an empty argument leaves the old part in place, so
    // handler and update rule can be set in separate calls.
    CommandEntry& e = m_commands[id];
    if (handler) e.handler = std::move(handler);
    if (update) e.update = std::move(update);
}

bool CPaneCommands::QueryOwnCommand(int id, CCommandState& ui) const
{
    auto it = m_commands.find(id);
    if (it == m_commands.end()) return false;
    ui.id = id;
    // Having a handler is the default for enabled; the update rule runs after it and can overrule
    // it.
    ui.enabled = static_cast<bool>(it->second.handler);
    if (it->second.update) it->second.update(ui);
    return true;
}

bool CPaneCommands::RunPaneCommand(int id)
{
    auto it = m_commands.find(id);
    if (it != m_commands.end()) {
        CCommandState ui;
        if (!QueryOwnCommand(id, ui) || !ui.enabled || !it->second.handler) return false;
        // A copy, so the handler outlives a change to its own map entry while it runs.
        CommandHandler h = it->second.handler;
        h();
        return true;
    }
    CMainFrame* frame = MainFrame();
    return frame && frame->OnCommand(id);
}

bool CPaneCommands::HandleCommandEvent(QEvent* e)
{
    if (!IsCommandEvent(e)) return false;
    RunPaneCommand(static_cast<int>(static_cast<CMessageEvent*>(e)->message.wParam));
    e->accept();
    return true;
}

void FillPaneMenu(QMenu& menu, int menuId, const std::vector<PaneMenuItem>& items)
{
    for (const PaneMenuItem& item : items) {
        if (item.id == 0) {
            menu.addSeparator();
            continue;
        }
        const QString text = MenuText(item.id, QString::fromUtf8(item.text), menuId);
        // Text from a tab on is dropped; without a tab indexOf gives -1 and left(-1) keeps the
        // whole text.
        QAction* a = menu.addAction(text.left(text.indexOf(QLatin1Char('\t'))));
        a->setData(item.id);
    }
}

void TrackPaneMenu(int menuId, const std::vector<PaneMenuItem>& items, QWidget* owner, const QPoint& globalPos)
{
    QMenu menu(owner);
    menu.setObjectName(QStringLiteral("PaneMenu%1").arg(menuId));
    FillPaneMenu(menu, menuId, items);
    TrackContextMenu(&menu, globalPos.x(), globalPos.y(), owner);
}
