// Asset generators: each source file of assetgen registers functions that
// write files below the program folder, e.g.
//   static AssetRegistrar reg("board images", [](const QString& bin) { ... return true; });
#pragma once

#include <QString>

#include <functional>
#include <vector>

using AssetFunction = std::function<bool(const QString& binDir)>;

struct AssetGenerator {
    const char* name;
    AssetFunction run;
};

std::vector<AssetGenerator>& AssetGenerators();

struct AssetRegistrar {
    AssetRegistrar(const char* name, AssetFunction f) { AssetGenerators().push_back({name, std::move(f)}); }
};

// Helpers shared by the generators.
bool EnsureDir(const QString& path);
// Writes 16-bit mono PCM samples as a RIFF WAVE file.
bool WriteWav(const QString& path, const std::vector<short>& samples, int sampleRate);
