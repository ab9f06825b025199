/*
 * Runs the registered asset generators one after another on the folder given as the first
 * argument, creating that folder if needed. A generator that fails is named on stderr and counted,
 * but the rest still run; the exit code is then 1. EnsureDir and WriteWav help with writing files.
 */
#include "assetgen.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

std::vector<AssetGenerator>& AssetGenerators()
{
    // Built on the first call, so static objects in other files can use it before main starts.
    static std::vector<AssetGenerator> list;
    return list;
}

bool EnsureDir(const QString& path) { return QDir().mkpath(path); }

bool WriteWav(const QString& path, const std::vector<short>& samples, int sampleRate)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    auto u32 = [&](quint32 v) { char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; f.write(b, 4); };
    auto u16 = [&](quint16 v) { char b[2] = {char(v), char(v >> 8)}; f.write(b, 2); };
    // Two bytes a sample: 100 samples give 200 here and 236 in the RIFF header.
    const quint32 dataBytes = static_cast<quint32>(samples.size() * 2);
    f.write("RIFF", 4); u32(36 + dataBytes); f.write("WAVE", 4);
    f.write("fmt ", 4); u32(16); u16(1); u16(1); u32(sampleRate); u32(sampleRate * 2); u16(2); u16(16);
    f.write("data", 4); u32(dataBytes);
    for (short s : samples) u16(static_cast<quint16>(s));
    return f.error() == QFile::NoError;
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: assetgen PROGRAM-FOLDER\n");
        return 2;
    }
    const QString bin = QString::fromLocal8Bit(argv[1]);
    if (!EnsureDir(bin)) return 1;
    int failed = 0;
    for (const AssetGenerator& g : AssetGenerators()) {
        if (!g.run(bin)) {
            std::fprintf(stderr, "assetgen: %s failed\n", g.name);
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
