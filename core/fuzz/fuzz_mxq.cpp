// MXQ game files on arbitrary bytes, with both readers, and the game text played.
#include "board.h"
#include "fuzz_main.h"
#include "mxq_file.h"

#include <memory>

namespace {
// Writes each string as one length byte followed by its bytes: {"s", "-"} becomes 01 's' 01 '-'.
// The length must fit in a byte, so a string may hold at most 255 bytes.
std::string Mxq(const std::vector<std::string>& strings)
{
    std::string b;
    for (const std::string& s : strings) {
        b += static_cast<char>(s.size());
        b += s;
    }
    return b;
}
} // namespace

std::vector<std::string> FuzzSeeds()
{
    // Besides whole games, the seeds hold a length byte of 5 with only two bytes after it, and a
    // move with a zero byte inside, which survives because its length of 7 is given explicitly.
    return {Mxq({"s", "d", "A-\xCA\xA4-B", "1500", "1600", "20", "1", "3", "", "", "time", "Moves", "7C-4C", "7J-6H",
                 "7A-7B", "Ends"}),
            Mxq({"Moves", "7c-4c", "xx", "1A-2C", "Ends", "Moves", "9Z-0A"}), Mxq({std::string(200, 'x'), "-"}),
            std::string(1, '\x05') + "ab",
            Mxq({"s", "d", "A-\xBA\xCD-B", "", "", "", "", "", "", "", "", "Moves", "7C-4C", "Ends"}),
            Mxq({"s", "d", "A-\xB8\xBA-B", "Moves", std::string("7C-4C\0x", 7), "9j-6h", "Ends"})};
}

void FuzzOne(const std::uint8_t* data, std::size_t size)
{
    static auto b = std::make_unique<CBoardState>();
    for (const MxqOptions& opt : {MxqOptions{}, MxqOptions::BookBuilder()}) {
        CMxqGameInfo info;
        // A parse can succeed and still leave no game text; such a result has nothing to play.
        if (ParseMxqData(info, data, size, opt) && !info.gameText.empty()) {
            BoardFromFenMoves(*b, ("fen " + info.gameText).c_str());
            GameTextOptions g;
            g.pseudoLegal = true;
            g.plyLimit = false;
            g.requireKings = false;
            BoardFromFenMoves(*b, ("fen " + info.gameText).c_str(), g);
        }
    }
}
