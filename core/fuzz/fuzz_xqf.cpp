// XQF game files on arbitrary bytes. Besides the raw input, each input is also
// laid out as a file the reader gets past the header checks with: its first 48
// bytes become the header's version, keys and piece slots, and the rest the
// records from offset 1024.
#include "board.h"
#include "fuzz_main.h"
#include "xqf_file.h"

#include <cstring>
#include <memory>

namespace {

const std::uint8_t kOpening[32] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 12, 72, 3, 23, 43, 63, 83,
                                   9, 19, 29, 39, 49, 59, 69, 79, 89, 17, 77, 6, 26, 46, 66, 86};

std::string Compact(std::uint8_t version, const std::string& records)
{
    std::string h(48, '\0');
    h[0] = 'X';
    h[1] = 'Q';
    h[2] = static_cast<char>(version);
    h[3] = '\xFF';
    h[12] = 1;
    h[13] = 2;
    h[14] = 1;
    h[15] = 3;
    std::memcpy(h.data() + 16, kOpening, 32);
    return h + records;
}

// flags: 0xF0 a next move, 0x0F a variation.
std::string PlainRecord(int src, int dst, const std::string& comment, std::uint8_t flags = 0xF0)
{
    std::string r;
    r += static_cast<char>(src + 24);
    r += static_cast<char>(dst + 32);
    r += static_cast<char>(flags);
    r += '\0';
    const auto n = static_cast<std::uint32_t>(comment.size());
    for (int i = 0; i < 4; ++i) r += static_cast<char>(n >> (8 * i));
    return r + comment;
}

void Read(const std::uint8_t* data, std::size_t size)
{
    static auto b = std::make_unique<CBoardState>();
    for (const XqfOptions& opt : {XqfOptions{}, XqfOptions::BookBuilder()}) {
        CXqfGame g;
        if (ParseXqfData(g, data, size, opt)) {
            GameTextOptions o;
            o.requireKings = opt.requireKings;
            BoardFromFenMoves(*b, ("fen " + g.gameText).c_str(), o);
        }
    }
}

} // namespace

std::vector<std::string> FuzzSeeds()
{
    const std::string records = PlainRecord(0, 0, "root") + PlainRecord(72, 42, "c", 0xFF) + PlainRecord(79, 67, "", 0) +
                                PlainRecord(77, 47, "x", 0);
    return {Compact(10, records), Compact(11, records), Compact(12, records), Compact(0x80, records),
            Compact(10, "")};
}

void FuzzOne(const std::uint8_t* data, std::size_t size)
{
    Read(data, size);
    std::vector<std::uint8_t> file(kXqfHeaderBytes, 0);
    std::memcpy(file.data(), data, std::min<std::size_t>(size, 48));
    file[0] = 'X';
    file[1] = 'Q';
    // Header texts from the input too, so a full slot is met now and then.
    for (std::size_t i = 48; i < size && i < 48 + 200; ++i) file[208 + (i - 48)] = data[i];
    if (size > 48) file.insert(file.end(), data + 48, data + size);
    Read(file.data(), file.size());
}
