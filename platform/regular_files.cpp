/*
 * Reads whole files under a size limit and decodes pictures from those bytes, so the image classes
 * never open a path themselves. Resource paths go through QFile, others through ReadFileBytes, and
 * a failure leaves the result empty or null.
 */
#include "regular_files.h"

#include "file_bytes.h"

#include <QFile>
#include <QPixmap>

#include <vector>

namespace {

// Pictures larger than this are no pictures of ours.
constexpr qint64 kMaxImageBytes = 32 << 20;

bool IsResourcePath(const QString& path) { return path.startsWith(QLatin1Char(':')); }

} // namespace

bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& out)
{
    out.clear();
    // A negative limit would turn into a huge one in the cast to size_t below.
    if (maxBytes < 0) return false;
    if (IsResourcePath(path)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > maxBytes) return false;
        out = f.readAll();
        return true;
    }
    std::vector<std::uint8_t> bytes;
    if (ReadFileBytes(QFile::encodeName(path).toStdString(), static_cast<std::size_t>(maxBytes), bytes) !=
        FileReadStatus::Ok)
        return false;
    out = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return true;
}

QImage LoadImageFile(const QString& path, const char* format)
{
    QByteArray bytes;
    QImage img;
    if (ReadRegularFile(path, kMaxImageBytes, bytes)) img.loadFromData(bytes, format);
    return img;
}

QIcon LoadIconFile(const QString& path)
{
    // QPixmap needs a QGuiApplication, so this must run after one exists.
    const QImage img = LoadImageFile(path);
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}
