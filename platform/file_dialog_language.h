// The file dialogs of both programs (Qt's own dialog, not the desktop's):
// the list's dates and kinds in the program's language (qt_language.h) and
// size, kind and date columns wide enough for their texts in the font in
// use, the names taking the room that is left. Header only: the programs
// link Qt Widgets, this library does not.
#pragma once

#include "qt_language.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

inline void UseFileDialogLanguage(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setProxyModel(NewFileDateProxy(&dialog));
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QFontMetrics fm = list->fontMetrics();
        const int margin = 3 * fm.averageCharWidth();
        auto widest = [&](const QStringList& texts) {
            int w = 0;
            for (const QString& t : texts) w = std::max(w, fm.horizontalAdvance(t));
            return w + margin;
        };
        // Sizes as the list writes them, up to the last of each unit; the
        // kinds of folders and game files in the program's languages.
        const QLocale sizes = QLocale::system();
        const QStringList sizeTexts = {sizes.formattedDataSize(1023), sizes.formattedDataSize(1023LL * 1024 + 1023),
                                       sizes.formattedDataSize(1023LL * 1024 * 1024 + 1023 * 1024)};
        const QStringList kindTexts = {QStringLiteral("Folder"), QStringLiteral("xqf File"), QStringLiteral("資料夾"),
                                       QStringLiteral("xqf 檔案"), QStringLiteral("文件夹"), QStringLiteral("xqf 文件")};
        list->header()->resizeSection(1, std::max(list->header()->sectionSize(1), widest(sizeTexts)));
        list->header()->resizeSection(2, std::max(list->header()->sectionSize(2), widest(kindTexts)));
        const QString longest = FileDateText(QDateTime(QDate(2026, 12, 28), QTime(22, 58)));
        list->header()->resizeSection(3, fm.horizontalAdvance(longest) + margin);
        list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}
