/*
 * Starts an existing path detached: an executable file directly, in its own folder, anything else,
 * folders included, through xdg-open.
 */
#include "shell.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>

bool ShellOpen(const std::string& path)
{
    const QString p = QString::fromStdString(path);
    QFileInfo fi(p);
    if (!fi.exists()) return false;
    if (fi.isFile() && fi.isExecutable()) return QProcess::startDetached(fi.absoluteFilePath(), {}, fi.absolutePath());
    return QProcess::startDetached(QStringLiteral("xdg-open"), {fi.absoluteFilePath()});
}
