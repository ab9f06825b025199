// CPaneDialog: the base of the panes that are small dialogs docked in the
// main window (the record pane, the book pane, the move-tree pane). A docked
// pane is never closed from inside: Enter, Return and Esc pressed anywhere
// in it run nothing and close nothing. That also keeps the frame's window
// shortcuts on these keys (Enter and Return "move now") from firing while a
// pane's table has the focus: the pane claims the keys (ShortcutOverride) for
// itself and each of its children, then swallows them.
//
// Its tables connect doubleClicked, never activated (Enter emits activated).
// It is a CPaneCommands: a command posted to it (its context menu's choice)
// runs its own handler, else the frame's.
#pragma once

#include "pane_commands.h"

#include <QWidget>

class CPaneDialog : public QWidget, public CPaneCommands {
    Q_OBJECT
public:
    CPaneDialog(int dialogId, QWidget* parent = nullptr);
    int DialogId() const { return m_dialogId; }

    // The keys a pane keeps from its children's default handling and from
    // the frame's shortcuts.
    static bool IsPaneKey(int key);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void childEvent(QChildEvent* e) override;

private:
    void Watch(QObject* o);
    int m_dialogId;
};
