// The file dialogs of both programs (Qt's own dialog, not the desktop's):
// the list's dates and kinds in the program's language (qt_language.h) and
// a date column wide enough for a whole date, the names taking the room
// that is left. Header only: the programs
// link Qt Widgets, this library does not.
#pragma once

#include "qt_language.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

inline void UseFileDialogLanguage(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setProxyModel(NewFileDateProxy(&dialog));
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QString longest = FileDateText(QDateTime(QDate(2026, 12, 28), QTime(22, 58)));
        list->header()->resizeSection(3, list->fontMetrics().horizontalAdvance(longest) + 3 * list->fontMetrics().averageCharWidth());
        list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}
