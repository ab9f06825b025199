/*
 * Shows a tick box per toolbar and a key field per command, filled from the frame when the dialog
 * is built. Two maps tie the ids to these widgets, and on OK Apply goes through them and writes
 * the values back to the frame's toolbars and actions. Cancel skips Apply, so the frame stays as
 * it was.
 */
#include "customize_dlg.h"

#include "main_frame.h"
#include "res_strings.h"
#include "resource_ids.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

CCustomizeDlg::CCustomizeDlg(CMainFrame* frame) : QDialog(frame), m_frame(frame)
{
    setObjectName(QStringLiteral("CustomizeDlg"));
    setWindowTitle(DialogText(ID_TOOLS_CUSTOMIZE, 0, "自定義"));
    auto* lay = new QVBoxLayout(this);
    for (int tb : {int(IDR_MAINFRAME), int(IDR_TOOLBAR_MOVES)}) {
        QToolBar* bar = frame->ToolBar(tb);
        if (!bar) continue;
        auto* check = new QCheckBox(bar->windowTitle(), this);
        // isHidden asks about the bar's own state; isVisible would also be false while the frame
        // itself is not shown.
        check->setChecked(!bar->isHidden());
        lay->addWidget(check);
        m_bars[tb] = check;
    }
    lay->addWidget(new QLabel(ResString(IDS_ALL_COMMANDS), this));
    const std::vector<int> ids = AllCommandIds();
    m_table = new QTableWidget(static_cast<int>(ids.size()), 2, this);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setHorizontalHeaderLabels({DialogText(ID_TOOLS_CUSTOMIZE, 1, "命令"), DialogText(ID_TOOLS_CUSTOMIZE, 2, "快捷鍵")});
    int row = 0;
    for (int id : ids) {
        QAction* a = frame->Action(id);
        // A command without an action still gets a row, with its number as the name and an empty
        // key field; Apply passes over it.
        auto* name = new QTableWidgetItem(a ? QString(a->text()).remove('&') : QString::number(id));
        name->setData(Qt::UserRole, id);
        name->setFlags(Qt::ItemIsEnabled);
        m_table->setItem(row, 0, name);
        auto* edit = new QKeySequenceEdit(a ? a->shortcut() : QKeySequence(), m_table);
        m_table->setCellWidget(row, 1, edit);
        m_edits[id] = edit;
        ++row;
    }
    m_table->resizeColumnToContents(0);
    lay->addWidget(m_table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        Apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    resize(420, 520);
}

QKeySequenceEdit* CCustomizeDlg::ShortcutEdit(int commandId) const
{
    auto it = m_edits.find(commandId);
    return it == m_edits.end() ? nullptr : it->second;
}

QCheckBox* CCustomizeDlg::ToolbarCheck(int toolbarId) const
{
    auto it = m_bars.find(toolbarId);
    return it == m_bars.end() ? nullptr : it->second;
}

void CCustomizeDlg::Apply()
{
    for (auto& [tb, check] : m_bars)
        if (QToolBar* bar = m_frame->ToolBar(tb)) bar->setVisible(check->isChecked());
    for (auto& [id, edit] : m_edits) {
        QAction* a = m_frame->Action(id);
        if (!a) continue;
        const QKeySequence k = edit->keySequence();
        // shortcut() gives just the first key of an action, while setShortcut replaces its whole
        // list, so writing back an untouched field would lose the others.
        if (k == a->shortcut()) continue;  // the extra keys of a command stay
        if (k.isEmpty()) a->setShortcuts({});
        else a->setShortcut(k);
    }
}
