// Qt's own texts (the standard buttons of message boxes and button boxes,
// the file dialogs, the edit fields' context menus) and the date formats in
// the language the program shows its own texts in.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

class QAbstractProxyModel;
class QObject;

// Makes locale the default locale (dates and numbers Qt formats) and loads
// Qt's translation for it, "qtbase_<locale name>.qm", from folder (empty:
// Qt's translations folder), replacing the one loaded before. English needs
// no translation. Returns false when none was found: Qt's texts stay English.
// A QCoreApplication must exist.
bool UseQtLanguage(const QLocale& locale, const QString& folder = {});

// Removes the translation UseQtLanguage loaded; the system's locale becomes
// the default again.
void DropQtLanguage();

// A date and time format of Qt's locale data with the day-period letters
// Qt cannot format ("B", "b": "上午", "中午", ...) replaced by its AM/PM
// ("AP"); quoted text is left as it is. Taiwan's short time is "Bh:mm",
// which Qt would show as "B10:47".
QString WithQtDayPeriod(const QString& format);

// A file's date and time as the file dialogs show it, in the default locale.
QString FileDateText(const QDateTime& time);

// For QFileDialog::setProxyModel: the dialog's file list as it is, with its
// date column (modified) written by FileDateText and, in Chinese, the kinds
// of its type column ("Folder", "pgn File"), which Qt's translations leave
// English. Owned by parent.
QAbstractProxyModel* NewFileDateProxy(QObject* parent);
