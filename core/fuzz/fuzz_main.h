// A bounded random-input driver for the readers: each fuzz program defines
// FuzzSeeds() (well-formed inputs to mutate) and FuzzOne() (feeds one input to
// the reader), and this main runs random and mutated inputs for --seconds N
// (default 10) with a fixed seed, so a failure can be repeated.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

std::vector<std::string> FuzzSeeds();
void FuzzOne(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    double seconds = 10;
    unsigned seed = 12345;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
    }
    std::mt19937 rng(seed);
    const std::vector<std::string> seeds = FuzzSeeds();
    for (const std::string& s : seeds) FuzzOne(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());

    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    std::string buf;
    while (std::chrono::steady_clock::now() < end) {
        for (int batch = 0; batch < 64; ++batch, ++runs) {
            if (seeds.empty() || rng() % 8 == 0) {
                buf.resize(rng() % 2048);
                for (char& c : buf) c = static_cast<char>(rng());
            } else {
                buf = seeds[rng() % seeds.size()];
                const int edits = 1 + rng() % 8;
                for (int e = 0; e < edits; ++e) {
                    const std::size_t pos = buf.empty() ? 0 : rng() % buf.size();
                    switch (rng() % 5) {
                    case 0: if (!buf.empty()) buf[pos] = static_cast<char>(rng()); break;
                    case 1: buf.insert(pos, 1, static_cast<char>(rng())); break;
                    case 2: if (!buf.empty()) buf.erase(pos, 1 + rng() % 16); break;
                    case 3: buf.resize(pos); break;
                    default: buf.insert(pos, buf.substr(pos, rng() % 64)); break;
                    }
                }
            }
            FuzzOne(reinterpret_cast<const std::uint8_t*>(buf.data()), buf.size());
        }
    }
    std::printf("%ld inputs\n", runs);
    return 0;
}
