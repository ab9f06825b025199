// Cutting engine output into lines, whatever way the bytes arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace {

// Feeds the chunks one by one, taking every complete line after each.
std::vector<std::string> Cut(const std::vector<std::string>& chunks, bool rest = false)
{
    CEngineLineBuffer buffer;
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& chunk : chunks) {
        std::size_t used = 0;
        do {
            used += buffer.Append(chunk.data() + used, chunk.size() - used);
            while (buffer.TakeLine(line))
                lines.push_back(line);
        } while (used < chunk.size());
    }
    if (rest && buffer.TakeRest(line))
        lines.push_back(line);
    return lines;
}

using Lines = std::vector<std::string>;

TEST(EngineLineBuffer, CutsLinesAcrossChunks)
{
    EXPECT_EQ(Cut({"info depth 1\r\ninfo depth 2\r\n"}), (Lines{"info depth 1", "info depth 2"}));
    EXPECT_EQ(Cut({"bestmo", "ve h2e2", "\n"}), (Lines{"bestmove h2e2"}));
    EXPECT_EQ(Cut({"id name X\n"}), (Lines{"id name X"}));
    EXPECT_EQ(Cut({"a\r", "\nb\n"}), (Lines{"a", "b"}));       // CR and LF in two reads
    EXPECT_EQ(Cut({"a\rjunk\n"}), (Lines{"a"}));                // a line ends at its first CR
    EXPECT_EQ(Cut({"\n\r\n"}), (Lines{"", ""}));
    EXPECT_EQ(Cut({"no end"}), Lines{});
    EXPECT_EQ(Cut({"no end"}, true), (Lines{"no end"}));
}

TEST(EngineLineBuffer, OverlongLinePolicy)
{
    const std::string full(kEngineLineMax, 'x');
    // Exactly the longest line fits, with LF or with CR LF.
    EXPECT_EQ(Cut({full + "\n", "next\n"}), (Lines{full, "next"}));
    EXPECT_EQ(Cut({full + "\r\n", "next\n"}), (Lines{full, "next"}));
    EXPECT_EQ(Cut({full, "\r", "\n", "next\n"}), (Lines{full, "next"}));
    // Longer lines: the first part is delivered, the rest is dropped up to the LF.
    EXPECT_EQ(Cut({full + "yz\nnext\n"}), (Lines{full, "next"}));
    EXPECT_EQ(Cut({std::string(100000, 'x') + "\nnext\n"}), (Lines{full, "next"}));
    std::vector<std::string> drip(30, std::string(1000, 'x'));
    drip.push_back("\nnext\n");
    EXPECT_EQ(Cut(drip), (Lines{full, "next"}));
    // The tail of an overlong line at the end of output is not a line.
    EXPECT_EQ(Cut({full + "tail"}, true), (Lines{full}));
}

} // namespace
