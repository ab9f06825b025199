// Move-notation converters on arbitrary bytes: the first line is a FEN for
// the compact position, the rest Chinese move text and four-byte codes.
#include "board.h"
#include "compact_position.h"
#include "fuzz_main.h"
#include "movegen.h"
#include "notation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

std::vector<std::string> FuzzSeeds()
{
    return {
        std::string(StartFen) + "\n\xC5\xDA\xB6\xFE\xC6\xBD\xCE\xE5 \xC2\xED\x38\xBD\xF8\x37",
        "3k5/9/9/9/2P1P4/2P1P4/2P6/9/9/4K4 w\nPa.4Pb+1+P.8P..6K9+1A4+5",
        "3k5/9/2p1p4/2p6/2p6/9/9/9/9/4K4 b\n\xC7\xB0\xD7\xE4\xBD\xF8\xA3\xB1 \xBA\xF3\xD7\xE4\xBD\xF8\xA3\xB1",
        "RRR6/X+/55RN/9/9/9/9/9/9/9/9 b\n\xA5\x5D\xA4\x47\xA5\xAD\xA4\xAD",
    };
}

void FuzzOne(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = input.find('\n');
    const std::string fen = input.substr(0, nl);
    const std::string rest = nl == std::string::npos ? std::string() : input.substr(nl + 1);

    CCompactPosition pos;
    LoadFenCompact(pos, fen.c_str());
    for (int p = 16; p < 48; ++p)
        if (pos.pieceSquare[p] && pos.squares[pos.pieceSquare[p]] != p) { std::fprintf(stderr, "inv %d %s\n", p, fen.c_str()); std::abort(); }

    // Codes from the bytes, played where they lead.
    for (std::size_t i = 0; i + 4 <= rest.size() && i < 256; i += 4) {
        const WxfCode code = MakeWxfCode(rest.data() + i);
        const CompactMove m = WxfToMove(code, pos);
        WxfToChinese(code, pos.side);
        if (i + 8 <= rest.size()) ChineseToWxf(rest.data() + i);
        if (m) {
            if (MoveToLongNotation(m, pos).size() != 6) { std::fprintf(stderr, "long %x %s\n", m, WxfToString(code).c_str()); std::abort(); }
            MoveToWxf(m, pos);
            PlayMoveOnPosition(pos, m);
        }
    }
    ChineseMovesToIccs(fen.c_str(), rest.c_str());

    // Lines of legal moves that the bytes pick from the start position: the
    // written Chinese text must read back as the same moves. (Set-up positions
    // may hold advisors or bishops off their points, which the notation cannot name.)
    static auto start = std::make_unique<CBoardState>();
    static auto play = std::make_unique<CBoardState>();
    BoardFromFen(*start, StartFen);
    *play = *start;
    std::vector<MoveCode> moves;
    CMoveList list;
    for (unsigned char c : rest) {
        if (moves.size() >= 64) break;
        GenerateLegalMoves(list, *play);
        if (list.count == 0) break;
        moves.push_back(list.moves[c % list.count]);
        BoardMakeMove(*play, moves.back());
    }
    for (int set : {0, 1}) {
        SelectNotationTables(set);
        const std::string text = MoveListToText(*start, moves.data(), static_cast<int>(moves.size()), nullptr, true);
        const std::string iccs = ChineseMovesToIccs(StartFen, text.c_str());
        std::string want;
        for (MoveCode m : moves) want += (want.empty() ? "" : " ") + MoveToIccs(m);
        if (iccs != want) {
            std::fprintf(stderr, "%s\n%s\n", iccs.c_str(), want.c_str());
            std::abort(); // written moves must read back
        }
    }
    SelectNotationTables(0);

    // Any position the board reader takes, and any 16-bit moves, still give text.
    static auto board = std::make_unique<CBoardState>();
    FenOptions o;
    o.requireKings = false;
    if (!BoardFromFen(*board, fen.c_str(), o)) *board = *play;
    // Random 16-bit moves, legal or not, still produce text.
    std::vector<std::uint32_t> raw;
    for (std::size_t i = 0; i + 2 <= rest.size() && raw.size() < 32; i += 2)
        raw.push_back(static_cast<unsigned char>(rest[i]) << 8 | static_cast<unsigned char>(rest[i + 1]));
    MoveListToText(*board, raw.data(), static_cast<int>(raw.size()), nullptr, true);
    MoveListToText(*board, raw.data(), static_cast<int>(raw.size()), nullptr, false);
    // Big5 tables refilled from the language's strings (here: the input's
    // bytes) still read and write within their glyphs.
    if (rest.size() >= 64) {
        RefillBig5Tables(rest.substr(0, 18), rest.substr(18, 6), rest.substr(24, 14), rest.substr(38, 14),
                         rest.substr(52, 12), rest.substr(0, 18));
        SelectNotationTables(1);
        ChineseMovesToIccs(fen.c_str(), rest.c_str());
        MoveListToText(*board, raw.data(), static_cast<int>(raw.size()), nullptr, true);
        SelectNotationTables(0);
        ResetBig5Tables();
    }
    // Coordinates where the language's code page is not a Chinese one.
    SetNotationCodePage(0);
    const std::string coords = MoveListToText(*board, raw.data(), static_cast<int>(raw.size()), nullptr, false);
    SetNotationCodePage(936);
    if (coords.size() != (raw.empty() ? 0 : raw.size() * 6 - 1)) std::abort();
}
