#include "sound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>

int WaveDurationMs(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[12];
    if (!in.read(head, 12) || std::string(head, 4) != "RIFF" || std::string(head + 8, 4) != "WAVE") return -1;
    std::uint32_t byteRate = 0;
    for (int chunks = 0; chunks < 64; ++chunks) {
        char id[4];
        unsigned char len[4];
        if (!in.read(id, 4) || !in.read(reinterpret_cast<char*>(len), 4)) return -1;
        const std::uint32_t size = len[0] | len[1] << 8 | len[2] << 16 | static_cast<std::uint32_t>(len[3]) << 24;
        if (std::string(id, 4) == "fmt ") {
            unsigned char fmt[16];
            if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return -1;
            byteRate = fmt[8] | fmt[9] << 8 | fmt[10] << 16 | static_cast<std::uint32_t>(fmt[11]) << 24;
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::string(id, 4) == "data") {
            if (byteRate == 0) return -1;
            return static_cast<int>(static_cast<std::uint64_t>(size) * 1000 / byteRate);
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return -1;
}

bool PlaySoundFile(const std::string& path, bool wait)
{
    if (!QFileInfo::exists(QString::fromStdString(path))) return false;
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
