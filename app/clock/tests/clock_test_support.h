// Fakes shared by the clock and time-control tests.
#pragma once

#include "app_test_support.h"
#include "clock_counter.h"
#include "time_control.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// Time stands still until a test changes now; clocks read it through a pointer, so the change
// counts at their next reading.
struct FakeTicks : ITickSource {
    std::uint32_t now = 100000;
    std::uint32_t TickCount() const override { return now; }
};

// In-memory profile that remembers the order of reads and writes.
struct FakeProfile : ITimeProfile {
    std::map<std::string, int> values;  // "SECTION/Key"
    std::vector<std::string> reads;
    std::vector<std::pair<std::string, int>> writes;

    int GetProfileInt(const char* section, const char* key, int def) override
    {
        const std::string k = std::string(section) + "/" + key;
        // Recorded before the lookup, so a key that is absent shows up too.
        reads.push_back(k);
        auto it = values.find(k);
        return it == values.end() ? def : it->second;
    }
    void WriteProfileInt(const char* section, const char* key, int value) override
    {
        const std::string k = std::string(section) + "/" + key;
        writes.emplace_back(k, value);
        values[k] = value;
    }
    // Prepares a stored value in the TIME section without leaving an entry in writes.
    void Set(const char* key, int value) { values[std::string("TIME/") + key] = value; }
};
