// The programs' own files read through Qt (language files, the layout,
// pictures) opened only when they are regular files: a FIFO, a device or a
// folder in a file's place reads as a missing file instead of blocking the
// program until another program opens the FIFO's other end. Paths of Qt's
// resources (":/...") are read as they are.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>

// The whole file; false when it is missing, unreadable, no regular file, or
// larger than maxBytes.
bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& out);

// The picture in the file (format as QImage::load takes it, or guessed); a
// null image when there is no such picture.
QImage LoadImageFile(const QString& path, const char* format = nullptr);

// An icon of the picture in the file; a null icon when there is none.
QIcon LoadIconFile(const QString& path);
