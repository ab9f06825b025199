#include "pane_dialog.h"

#include <QChildEvent>
#include <QKeyEvent>

CPaneDialog::CPaneDialog(int dialogId, QWidget* parent) : QWidget(parent), m_dialogId(dialogId)
{
    setObjectName(QStringLiteral("PaneDialog%1").arg(dialogId));
}

bool CPaneDialog::IsPaneKey(int key) { return key == Qt::Key_Enter || key == Qt::Key_Return || key == Qt::Key_Escape; }

void CPaneDialog::Watch(QObject* o)
{
    if (!o->isWidgetType()) return;
    o->installEventFilter(this);
    for (QObject* c : o->children()) Watch(c);
}

void CPaneDialog::childEvent(QChildEvent* e)
{
    // Every widget inside the pane, also those added to it later.
    if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildPolished) Watch(e->child());
    QWidget::childEvent(e);
}

bool CPaneDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::ChildAdded) {
        Watch(static_cast<QChildEvent*>(e)->child());
    } else if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // A window of the pane's own (its context menu, a dialog) keeps its keys.
        const auto* w = static_cast<QWidget*>(watched);
        if (IsPaneKey(k->key()) && w->window() == window()) {
            // Claimed (no shortcut fires) and swallowed (no child acts on it).
            k->accept();
            return e->type() == QEvent::KeyPress;
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool CPaneDialog::event(QEvent* e)
{
    if (HandleCommandEvent(e)) return true;
    if (e->type() == QEvent::ShortcutOverride && IsPaneKey(static_cast<QKeyEvent*>(e)->key())) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void CPaneDialog::keyPressEvent(QKeyEvent* e)
{
    if (IsPaneKey(e->key())) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
