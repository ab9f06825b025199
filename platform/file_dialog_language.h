// The file dialogs of both programs (Qt's own dialog, not the desktop's):
// the list's dates and kinds in the program's language (qt_language.h) and
// size, kind and date columns wide enough for their texts in the font in
// use. The names keep room for themselves in any language and font: at
// least 20 characters and at least half of the list, the dialog growing on
// the screen to give it, the list scrolling sideways where even that is too
// narrow. Header only: the programs link Qt Widgets, this library does not.
#pragma once

#include "qt_language.h"

#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

// The width of a file list's columns beside the name (size, kind, date).
inline int FileListOtherColumnsWidth(const QTreeView& list)
{
    const QHeaderView* header = list.header();
    int others = 0;
    for (int c = 1; c < header->count(); ++c)
        if (!header->isSectionHidden(c)) others += header->sectionSize(c);
    return others;
}

// The width the name column of a file list keeps at the least: 20 characters
// of the list's font, and as much as the other columns together, so that the
// names have at least half of the list.
inline int FileNameColumnMinimum(const QTreeView& list)
{
    return std::max(20 * list.fontMetrics().averageCharWidth(), FileListOtherColumnsWidth(list));
}

// Gives the name column of a file dialog's list the rest of the list's width,
// never less than FileNameColumnMinimum; when the dialog is shown, widens it
// (within its screen) until the list holds every column.
class CFileNameColumnKeeper : public QObject {
public:
    static constexpr const char* kName = "FileNameColumnKeeper";

    CFileNameColumnKeeper(QFileDialog& dialog, QTreeView& list)
        : QObject(&list), m_dialog(dialog), m_list(list), m_viewport(list.viewport())
    {
        setObjectName(QLatin1String(kName));
        m_list.header()->setSectionResizeMode(0, QHeaderView::Interactive);
        m_list.header()->setStretchLastSection(false);
        m_dialog.installEventFilter(this);
        m_viewport->installEventFilter(this);
        Fit();
    }

    // The viewport goes before this keeper when the list is destroyed, and
    // its last events come while the list is half gone: they are told apart
    // by the pointer kept here, without asking the list.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == &m_dialog) Widen();
        else if (event->type() == QEvent::Resize && watched == m_viewport) Fit();
        return false;
    }

private:
    void Fit()
    {
        const int rest = m_list.viewport()->width() - FileListOtherColumnsWidth(m_list);
        m_list.header()->resizeSection(0, std::max(FileNameColumnMinimum(m_list), rest));
    }

    void Widen()
    {
        // The room the columns want beside what the list has, a vertical
        // scroll bar included.
        const int bar = m_list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &m_list);
        const int wanted = FileNameColumnMinimum(m_list) + FileListOtherColumnsWidth(m_list) + bar;
        const int lacking = wanted - m_list.maximumViewportSize().width();
        if (lacking <= 0) return;
        int width = m_dialog.width() + lacking;
        if (const QScreen* screen = m_dialog.screen()) {
            // The window frame takes a little of the screen too.
            const int frame = std::max(0, m_dialog.frameGeometry().width() - m_dialog.width());
            width = std::min(width, screen->availableGeometry().width() - std::max(frame, 16));
        }
        if (width > m_dialog.width()) m_dialog.resize(width, m_dialog.height());
        Fit();
    }

    QFileDialog& m_dialog;
    QTreeView& m_list;
    QWidget* m_viewport;
};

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
        if (!list->findChild<QObject*>(QLatin1String(CFileNameColumnKeeper::kName), Qt::FindDirectChildrenOnly))
            new CFileNameColumnKeeper(dialog, *list);
    }
}
