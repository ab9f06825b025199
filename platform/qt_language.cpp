/*
 * Sets Qt's default locale and the one installed translator together, and writes file dates and
 * kinds from that default locale. UseQtLanguage undoes the previous choice before it makes the new
 * one, so a failed load leaves the new locale set with no translator. The proxy reads the default
 * locale whenever a cell is asked for, so it keeps no language of its own.
 */
#include "qt_language.h"

#include <QCoreApplication>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {

// Owns the installed translator, because installTranslator takes no ownership; null for English or
// after a failed load.
std::unique_ptr<QTranslator> g_qtTranslator;

// Qt's Chinese translations leave the file kinds of the type column
// ("Folder", "pgn File") English; these are the same words.
QString FileKindText(const QFileInfo& info)
{
    const QLocale locale;
    // An empty text tells CFileDateProxy::data to keep Qt's own.
    if (locale.language() != QLocale::Chinese) return {};
    const bool traditional = locale.script() == QLocale::TraditionalChineseScript;
    if (info.isDir()) return traditional ? QStringLiteral("資料夾") : QStringLiteral("文件夹");
    const QString file = traditional ? QStringLiteral("檔案") : QStringLiteral("文件");
    // Only the part after the last dot counts: "a.tar.gz" gives "gz 文件" in simplified Chinese.
    return info.suffix().isEmpty() ? file : info.suffix() + QLatin1Char(' ') + file;
}

// The file dialogs' list: the date and the kind in the default locale.
class CFileDateProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Null for any other source model; each cell then passes through unchanged.
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        // Columns of the file-system model: name, size, kind, modified date.
        if (files && role == Qt::DisplayRole && index.column() == 3)
            return FileDateText(files->lastModified(mapToSource(index)));
        if (files && role == Qt::DisplayRole && index.column() == 2) {
            const QString kind = FileKindText(files->fileInfo(mapToSource(index)));
            if (!kind.isEmpty()) return kind;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

bool UseQtLanguage(const QLocale& locale, const QString& folder)
{
    // Must come before setDefault, since it puts the system's locale back.
    DropQtLanguage();
    QLocale::setDefault(locale);
    if (locale.language() == QLocale::English) return true;
    if (!QCoreApplication::instance()) return false;
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    auto translator = std::make_unique<QTranslator>();
    // Exactly this locale's file: "qtbase_zh_TW", never a fallback of another script.
    const QString file = dir + QStringLiteral("/qtbase_") + locale.name() + QStringLiteral(".qm");
    if (!translator->load(file)) return false;
    QCoreApplication::installTranslator(translator.get());
    // The move keeps the translator's address, so the pointer Qt holds stays valid.
    g_qtTranslator = std::move(translator);
    return true;
}

void DropQtLanguage()
{
    if (g_qtTranslator) {
        QCoreApplication::removeTranslator(g_qtTranslator.get());
        g_qtTranslator.reset();
    }
    QLocale::setDefault(QLocale::system());
}

QString WithQtDayPeriod(const QString& format)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A doubled quote toggles twice and so leaves the state as it was.
        if (c == u'\'') quoted = !quoted;
        if (quoted || (c != u'B' && c != u'b')) {
            out += c;
            continue;
        }
        while (i + 1 < format.size() && (format[i + 1] == u'B' || format[i + 1] == u'b')) ++i;
        // A run of letters gives one marker: "BBBB h:mm" becomes "AP h:mm".
        out += QStringLiteral("AP");
    }
    return out;
}

QString FileDateText(const QDateTime& time)
{
    const QLocale locale;
    return locale.toString(time, WithQtDayPeriod(locale.dateTimeFormat(QLocale::ShortFormat)));
}

QAbstractProxyModel* NewFileDateProxy(QObject* parent) { return new CFileDateProxy(parent); }
