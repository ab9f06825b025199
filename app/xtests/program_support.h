// Shared pieces of the tests that run the real program (build/bin/kovelmora)
// on the X display: its own scratch program folder, screen shots, xdotool,
// and finding the board on the screen.
#pragma once

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <optional>

namespace xtest {

inline QImage Screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

inline bool Xdo(const QStringList& args) { return QProcess::execute(QStringLiteral("xdotool"), args) == 0; }

inline bool Click(const QPoint& p, int button = 1)
{
    return Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()), QString::number(p.y()),
                QStringLiteral("click"), QString::number(button)});
}

// Where board.png's top-left corner is on the screen: the first place where
// a few of the board's own pixels match.
inline std::optional<QPoint> FindBoard(const QImage& screen, const QImage& board)
{
    const int h = board.height(), w = board.width();
    // Probe points on the frame and in the middle of the river, away from
    // pieces, labels and lamps.
    const QPoint probes[] = {{1, h / 3}, {w - 2, h / 2}, {w / 2 + 3, 1}, {w / 2, h / 2}, {w / 2 + 3, h / 2 + 3},
                             {3, 3}, {w - 4, h - 4}};
    for (int y = 0; y + h <= screen.height(); ++y)
        for (int x = 0; x + w <= screen.width(); ++x) {
            bool all = true;
            for (const QPoint& p : probes)
                if ((screen.pixel(x + p.x(), y + p.y()) & 0xFFFFFF) != (board.pixel(p) & 0xFFFFFF)) {
                    all = false;
                    break;
                }
            if (all) return QPoint(x, y);
        }
    return std::nullopt;
}

// Makes folder a program folder of its own: the two executables copied,
// everything else of build/bin linked, and none of its settings, last game,
// log or layout files, so a test's files stay out of build/bin.
inline bool MakeProgramFolder(const QString& folder)
{
    const QDir src(QStringLiteral(KOV_BIN_DIR));
    const QDir dst(folder);
    for (const QString& name : src.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (name == QStringLiteral("kovelmora") || name == QStringLiteral("nimbalt")) {
            if (!QFile::copy(src.filePath(name), dst.filePath(name))) return false;
            QFile::setPermissions(dst.filePath(name), QFile::permissions(src.filePath(name)));
        } else if (name != QStringLiteral("Velmora.ini") && name != QStringLiteral("LastGame.pgn") &&
                   name != QStringLiteral("log") && !name.endsWith(QStringLiteral(".xml")) &&
                   !name.endsWith(QStringLiteral(".ini"))) {
            QFile::link(src.filePath(name), dst.filePath(name));
        }
    }
    return true;
}

} // namespace xtest
