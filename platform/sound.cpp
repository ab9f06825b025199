#include "sound.h"

#include "file_bytes.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>

int WaveDurationMs(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenRegularStream(path), &std::fclose);
    if (!in) return -1;
    const auto read = [&](void* to, std::size_t n) { return std::fread(to, 1, n, in.get()) == n; };
    const auto skip = [&](std::uint64_t n) { return fseeko(in.get(), static_cast<off_t>(n), SEEK_CUR) == 0; };
    char head[12];
    if (!read(head, 12) || std::string(head, 4) != "RIFF" || std::string(head + 8, 4) != "WAVE") return -1;
    std::uint32_t byteRate = 0;
    for (int chunks = 0; chunks < 64; ++chunks) {
        char id[4];
        unsigned char len[4];
        if (!read(id, 4) || !read(len, 4)) return -1;
        const std::uint32_t size = len[0] | len[1] << 8 | len[2] << 16 | static_cast<std::uint32_t>(len[3]) << 24;
        if (std::string(id, 4) == "fmt ") {
            unsigned char fmt[16];
            if (size < 16 || !read(fmt, 16)) return -1;
            byteRate = fmt[8] | fmt[9] << 8 | fmt[10] << 16 | static_cast<std::uint32_t>(fmt[11]) << 24;
            if (!skip(size - 16 + (size & 1))) return -1;
        } else if (std::string(id, 4) == "data") {
            if (byteRate == 0) return -1;
            return static_cast<int>(static_cast<std::uint64_t>(size) * 1000 / byteRate);
        } else if (!skip(std::uint64_t(size) + (size & 1))) {
            return -1;
        }
    }
    return -1;
}

bool PlaySoundFile(const std::string& path, bool wait)
{
    // Only a regular file: Qt would wait on a FIFO for as long as no other
    // program writes to it.
    if (!IsRegularFile(path)) return false;
    if (!QCoreApplication::instance() || QMediaDevices::audioOutputs().isEmpty()) return false;
    // The effects belong to the application object, so they go before it
    // does (an effect outliving the application would touch a dead audio
    // backend at exit); a later application makes them anew.
    static std::map<std::string, QPointer<QSoundEffect>> effects;
    QPointer<QSoundEffect>& effect = effects[path];
    if (!effect) {
        effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    // The audio output is fed from this thread's event loop, so blocking here
    // for the sound's length would only hold the sound back: it plays on
    // while the window goes on.
    (void)wait;
    effect->play();
    return true;
}
