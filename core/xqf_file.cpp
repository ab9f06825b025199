/*
 * Turns XQF bytes into header texts, per-record comments and one string of start position and
 * moves. ReadXqfFile loads the file and leaves the rest to ParseXqfData, which copies the texts,
 * restores the piece bytes, sets up the board and walks the records to the end of the main line.
 * In encoded files a single ByteDecoder carries its place in the key table through the whole walk,
 * so record bytes must pass through it in file order.
 */
#include "xqf_file.h"

#include "file_bytes.h"
#include "game_header.h"

#include <cstring>
#include <memory>

const char kXqfKeyString[33] = "[(C) Copyright Mr. Dong Shiwei.]";

namespace {

// Header text fields: the slot's offset and size. The slot's first byte is a
// length that is not read; the text runs from the next byte to its first zero
// byte and never past the slot.
struct TextSlot {
    std::size_t offset;
    std::size_t size;
};
constexpr TextSlot kEventSlot{208, 64};
constexpr TextSlot kDateSlot{272, 16};
constexpr TextSlot kSiteSlot{288, 16};
constexpr TextSlot kRedSlot{304, 16};
constexpr TextSlot kBlackSlot{320, 16};
constexpr TextSlot kTimeControlSlot{336, 64};

constexpr std::size_t kPieceOffset = 16;
// Record flags: the record has a next move (the next record continues its line).
constexpr std::uint8_t kPlainHasNext = 0xF0;
constexpr std::uint8_t kEncodedHasNext = 0x80;
constexpr std::size_t kResultOffset = 51;

std::string SlotText(const std::uint8_t* data, std::size_t size, TextSlot slot)
{
    std::string text;
    for (std::size_t i = slot.offset + 1; i < slot.offset + slot.size && i < size && data[i] != 0; ++i)
        text += static_cast<char>(data[i]);
    return text;
}

// The board square of a position value, 0 for values off the board.
int XqfSquare(std::uint8_t v)
{
    if (v > 89) return 0;
    // The high digit is the rank plus 3 and the low one the file plus 3: 42 (file 4, rank 2) gives
    // 0x57. The lowest board square is 0x33, which leaves 0 free to mean off the board.
    return ((v % 10) + 3) << 4 | ((v / 10) + 3);
}

std::uint8_t Square54(std::uint8_t h)
{
    // 54 h^2 - 35, modulo 256
    return static_cast<std::uint8_t>(54u * h * h - 35u);
}

std::int32_t ReadInt32(const std::uint8_t* p)
{
    const std::uint32_t u = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                            std::uint32_t{p[3]} << 24;
    return static_cast<std::int32_t>(u);
}

// Subtracts the key table from bytes read in file order from offset 1024 on.
class ByteDecoder {
public:
    // Null keys pass the bytes through unchanged. The keys are not copied and must outlive the
    // decoder.
    ByteDecoder(const XqfKeys* keys) : m_keys(keys) {}
    void Decode(const std::uint8_t* in, std::uint8_t* out, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = m_keys ? static_cast<std::uint8_t>(in[i] - m_keys->table[m_index]) : in[i];
            // Runs on from call to call: after a first record head of four bytes the next byte
            // uses table[4].
            m_index = (m_index + 1) & 31;
        }
    }

private:
    const XqfKeys* m_keys;
    unsigned m_index = 0;
};

} // namespace

XqfKeys XqfComputeKeys(const std::uint8_t* h)
{
    XqfKeys k;
    // Each key is built on the one before, modulo 256: h[13] = 1 gives 1 * 19 = 19, and h[14] = 2
    // then gives 19 * 181 = 3439, kept as 111. A zero h[13] makes all three keys zero.
    k.k1 = static_cast<std::uint8_t>(h[13] * Square54(h[13]));
    k.k2 = static_cast<std::uint8_t>(k.k1 * Square54(h[14]));
    k.k3 = static_cast<std::uint8_t>(k.k2 * Square54(h[15]));
    // Lies between 767 and 32766; h[12] = 1 and h[13] = 2 give 258 + 767 = 1025.
    k.k4 = static_cast<std::int32_t>((h[12] * 256 + h[13]) % 32000) + 767;
    std::uint8_t f[4];
    for (int i = 0; i < 4; ++i) f[i] = static_cast<std::uint8_t>((h[12 + i] & h[3]) | h[8 + i]);
    for (int j = 0; j < 32; ++j)
        k.table[j] = static_cast<std::uint8_t>(f[j % 4] & static_cast<std::uint8_t>(kXqfKeyString[j]));
    return k;
}

// gameText is not touched here either, so the callers below set it.
void ResetXqfGame(CXqfGame& g)
{
    for (std::string* s : {&g.Event, &g.Site, &g.Date, &g.Round, &g.Red, &g.RedTitle, &g.Black, &g.BlackTitle,
                           &g.Result, &g.TimeControl})
        s->clear();
    g.comments.clear();
}

bool XqfBoardFromPieces(CBoardState& board, const std::uint8_t* header, bool requireKings)
{
    static const char kSlotLetters[] = "RNBAKABNRCCPPPPPrnbakabnrccppppp";
    char grid[10][9] = {}; // [rank from red's side][file]
    for (int slot = 0; slot < 32; ++slot) {
        const std::uint8_t v = header[kPieceOffset + slot];
        if (v > 89) continue;
        grid[v % 10][v / 10] = kSlotLetters[slot];
    }
    // Each letter appears at most as often as its slots, so the text always reads.
    std::string fen;
    // FEN starts at the side far from red, so the ranks go downwards. A rank with only red cannons
    // on files 1 and 7 becomes "1C5C1".
    for (int rank = 9; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 9; ++file) {
            if (!grid[rank][file]) {
                ++empty;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += grid[rank][file];
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank > 0) fen += '/';
    }
    fen += " w";
    FenOptions o;
    o.requireKings = requireKings;
    return BoardFromFen(board, fen.c_str(), o);
}

bool ParseXqfData(CXqfGame& game, const std::uint8_t* data, std::size_t size, const XqfOptions& opt)
{
    ResetXqfGame(game);
    game.gameText = StartFen;
    if (size < 2 || data[0] != 'X' || data[1] != 'Q') return false;
    // The lower bound puts every fixed header offset used below inside the data.
    if (size > kXqfMaxFileBytes || size < kXqfHeaderBytes) return false;

    switch (data[kResultOffset]) {
    case 1: game.Result = "1-0"; break;
    case 2: game.Result = "0-1"; break;
    case 3: game.Result = "1/2-1/2"; break;
    default: game.Result = "*"; break;
    }
    game.Event = SlotText(data, size, kEventSlot);
    game.Date = SlotText(data, size, kDateSlot);
    game.Site = SlotText(data, size, kSiteSlot);
    game.Red = SlotText(data, size, kRedSlot);
    game.Black = SlotText(data, size, kBlackSlot);
    game.TimeControl = SlotText(data, size, kTimeControlSlot);

    // Read as signed, so bytes from 128 up become negative and count as plain.
    const int version = static_cast<std::int8_t>(data[2]);
    const bool encoded = version > 10;
    std::uint8_t header[kPieceOffset + 32];
    std::memcpy(header, data, sizeof header);
    XqfKeys keys;
    if (encoded) {
        keys = XqfComputeKeys(data);
        // Version 12 and above also rotate the slots; 11 only offsets them.
        const unsigned shift = version >= 12 ? keys.k1 + 1u : 0u;
        std::uint8_t t[32];
        // With k1 = 19 in version 12 the shift is 20: the byte in place 0 goes to slot 20 and the
        // one in place 12 wraps round to slot 0.
        for (unsigned i = 0; i < 32; ++i)
            t[(i + shift) & 31] = static_cast<std::uint8_t>(data[kPieceOffset + i] - keys.k1);
        for (int j = 0; j < 32; ++j) header[kPieceOffset + j] = t[j] < 90 ? t[j] : 255;
    }

    auto start = std::make_unique<CBoardState>();
    XqfBoardFromPieces(*start, header, opt.requireKings);

    ByteDecoder decoder(encoded ? &keys : nullptr);
    std::string moveText;
    std::size_t pos = kXqfHeaderBytes;
    bool root = true;
    bool firstMove = true;
    std::string comment;
    while (pos < size) {
        std::uint8_t rec[8] = {};
        std::int64_t commentLength = 0;
        if (!encoded) {
            // A cut-off record ends the walk and keeps what was read before it.
            if (size - pos < 8) break;
            decoder.Decode(data + pos, rec, 8);
            pos += 8;
            commentLength = ReadInt32(rec + 4);
        } else {
            if (size - pos < 4) break;
            decoder.Decode(data + pos, rec, 4);
            pos += 4;
            if (rec[2] & 0x20) { // a comment length follows
                if (size - pos < 4) break;
                decoder.Decode(data + pos, rec + 4, 4);
                pos += 4;
                // Widened to 64 bits because taking k4 from a very low stored value could overflow
                // 32. A stored 1040 with k4 = 1025 means 15 bytes; zero or less means no comment.
                commentLength = std::int64_t{ReadInt32(rec + 4)} - keys.k4;
            }
        }

        if (!root) {
            // Wraps modulo 256, as the keys do. With k2 = 111 a stored 177 becomes 153 and then
            // 42.
            std::uint8_t src = static_cast<std::uint8_t>(rec[0] - 24);
            std::uint8_t dst = static_cast<std::uint8_t>(rec[1] - 32);
            if (encoded) {
                src = static_cast<std::uint8_t>(src - keys.k2);
                dst = static_cast<std::uint8_t>(dst - keys.k3);
            }
            const int from = XqfSquare(src);
            const int to = XqfSquare(dst);
            if (firstMove) {
                // The board was built with red to move; the piece that moves first decides the
                // side instead.
                start->side = (start->squares[from] & 32) ? 1 : 0;
                firstMove = false;
            }
            const std::string iccs = MoveToIccs(MakeMoveCode(from, to));
            if (opt.keepMoveTexts) game.iccsMoves.push_back(iccs);
            moveText += ' ';
            moveText += iccs;
        }
        root = false;

        comment.clear();
        if (commentLength > 0) {
            // Tested before the resize, so a wrong length cannot ask for more memory than the file
            // has bytes left. The move read above stays in the text.
            if (static_cast<std::uint64_t>(commentLength) > size - pos) break;
            const std::size_t n = static_cast<std::size_t>(commentLength);
            comment.resize(n);
            // All n bytes are decoded even if the text stops at an earlier zero, or the key index
            // would be wrong for the next record.
            decoder.Decode(data + pos, reinterpret_cast<std::uint8_t*>(comment.data()), n);
            pos += n;
            const std::size_t nul = comment.find('\0');
            if (nul != std::string::npos) comment.resize(nul);
        }
        // Pushed even when empty, so entry 0 belongs to the root and entry i to move i.
        game.comments.push_back(comment);
        // Variations follow the main line in the file; its last record is
        // the first one without a next move.
        if ((rec[2] & (encoded ? kEncodedHasNext : kPlainHasNext)) == 0) break;
    }

    // Written last, since the side to move is only settled at the first move.
    game.gameText = BoardToFen(*start) + " moves" + moveText;
    return true;
}

bool ReadXqfFile(CXqfGame& game, const std::string& path, const XqfOptions& opt)
{
    std::vector<std::uint8_t> bytes;
    if (ReadFileBytes(path, kXqfMaxFileBytes, bytes) != FileReadStatus::Ok) {
        // Leaves the same state as a file that ParseXqfData refuses.
        ResetXqfGame(game);
        game.gameText = StartFen;
        return false;
    }
    return ParseXqfData(game, bytes.data(), bytes.size(), opt);
}

void CopyXqfToHeader(const CXqfGame& game, CGameHeader& header)
{
    header.Event = game.Event;
    header.Date = game.Date;
    header.Result = game.Result;
    header.Site = game.Site;
    header.Red = game.Red;
    header.Black = game.Black;
    header.TimeControl = game.TimeControl;
    header.gameText = game.gameText;
}
