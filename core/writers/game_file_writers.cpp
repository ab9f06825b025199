/*
 * Builds XQF and MXQ game files in memory as byte vectors. BuildXqf fills a fixed-size header and
 * appends a root record followed by one record per move, while BuildMxq strings together
 * length-prefixed texts. For encoded versions the XQF path also derives keys from the content's
 * key bytes, shifts piece and move bytes by them, then adds a 32-byte table over the records.
 */
#include "game_file_writers.h"

#include "xqf_file.h"

namespace {

// The format's keys, computed here the way the format states them.
struct EncodingKeys {
    std::uint8_t k1, k2, k3;
    int k4;
    std::array<std::uint8_t, 32> table;
};

// Each byte key feeds the next, and products keep only their low 8 bits. The default key bytes 1,
// 2, 1, 3 give k1 = 2 * 181 = 362, kept as 106, then k2 = 222, k3 = 26 and k4 = 258 + 767 = 1025.
EncodingKeys KeysOf(const XqfContent& s)
{
    const auto sq = [](unsigned h) { return static_cast<std::uint8_t>((54 * h * h + 221) & 0xFF); };
    EncodingKeys k{};
    k.k1 = static_cast<std::uint8_t>(s.keyBytes[1] * sq(s.keyBytes[1]));
    k.k2 = static_cast<std::uint8_t>(k.k1 * sq(s.keyBytes[2]));
    k.k3 = static_cast<std::uint8_t>(k.k2 * sq(s.keyBytes[3]));
    k.k4 = (s.keyBytes[0] * 256 + s.keyBytes[1]) % 32000 + 767;
    const char* key = "[(C) Copyright Mr. Dong Shiwei.]";
    for (int j = 0; j < 32; ++j)
        k.table[j] = static_cast<std::uint8_t>(((s.keyBytes[j % 4] & s.keyMask) | s.keyOr[j % 4]) & key[j]);
    return k;
}

void PutLength(std::vector<std::uint8_t>& b, std::int64_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

} // namespace

std::vector<std::uint8_t> BuildXqf(const XqfContent& s)
{
    std::vector<std::uint8_t> b(kXqfHeaderBytes, 0);
    b[0] = 'X';
    b[1] = 'Q';
    b[2] = static_cast<std::uint8_t>(s.version);
    b[51] = s.result;
    // The offset must lie inside the header, and a text must fit before the next slot: the 16
    // bytes from date to site hold a length byte and 15 bytes of text.
    for (const auto& [offset, text] : s.texts) {
        b[offset] = static_cast<std::uint8_t>(text.size());
        for (std::size_t i = 0; i < text.size() && offset + 1 + i < b.size(); ++i)
            b[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
    }
    const bool encoded = static_cast<std::int8_t>(s.version) > 10;
    const EncodingKeys k = KeysOf(s);
    if (encoded) {
        b[3] = s.keyMask;
        for (int i = 0; i < 4; ++i) {
            b[8 + i] = s.keyOr[i];
            b[12 + i] = s.keyBytes[i];
        }
    }
    // From version 12 the slots are also rotated: with k1 = 106, slot 0 holds pieces[107 % 32] =
    // pieces[11], plus 106.
    for (int i = 0; i < 32; ++i) {
        if (!encoded)
            b[16 + i] = s.pieces[i];
        else if (s.version >= 12)
            b[16 + i] = static_cast<std::uint8_t>(s.pieces[(i + k.k1 + 1) % 32] + k.k1);
        else
            b[16 + i] = static_cast<std::uint8_t>(s.pieces[i] + k.k1);
    }

    std::vector<std::uint8_t> body;
    // Flags: plain files mark a next move with 0xF0 (and a variation with
    // 0x0F), encoded ones with 0x80 (0x40), plus 0x20 for a comment length.
    const auto record = [&](int src, int dst, const std::string& comment, int forcedLength, int flags, bool last) {
        // A forced length is written even when it is 0 or the comment is empty, so a record can
        // state a length its comment bytes do not match.
        const bool hasLength = forcedLength != kXqfNaturalLength || !comment.empty();
        const std::int64_t length =
            forcedLength != kXqfNaturalLength ? forcedLength : static_cast<std::int64_t>(comment.size());
        if (flags < 0) flags = last ? 0 : encoded ? 0x80 : 0xF0;
        if (!encoded) {
            body.push_back(static_cast<std::uint8_t>(src + 24));
            body.push_back(static_cast<std::uint8_t>(dst + 32));
            body.push_back(static_cast<std::uint8_t>(flags));
            body.push_back(0);
            PutLength(body, length);
        } else {
            body.push_back(static_cast<std::uint8_t>(src + 24 + k.k2));
            body.push_back(static_cast<std::uint8_t>(dst + 32 + k.k3));
            body.push_back(static_cast<std::uint8_t>(flags | (hasLength ? 0x20 : 0)));
            body.push_back(0);
            if (hasLength) PutLength(body, length + k.k4);
        }
        body.insert(body.end(), comment.begin(), comment.end());
    };
    record(0, 0, s.rootComment, kXqfNaturalLength, s.rootFlags, s.moves.empty());
    for (std::size_t i = 0; i < s.moves.size(); ++i) {
        const XqfMove& m = s.moves[i];
        record(m.src, m.dst, m.comment, m.commentLength, m.flags, i + 1 == s.moves.size());
    }
    // The table index starts at the body's first byte and covers length fields and comments too,
    // so this must wait until the last record is in.
    if (encoded)
        for (std::size_t r = 0; r < body.size(); ++r) body[r] = static_cast<std::uint8_t>(body[r] + k.table[r % 32]);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// For square 0x5A the file is 10 - 3 = 7 and the rank 5 - 3 = 2, which gives 72.
int XqfPositionValue(int square) { return ((square & 15) - 3) * 10 + ((square >> 4) - 3); }

std::vector<std::uint8_t> BuildMxq(const std::vector<std::string>& strings)
{
    std::vector<std::uint8_t> b;
    for (const std::string& s : strings) {
        b.push_back(static_cast<std::uint8_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    return b;
}

std::string MxqMoveText(MoveCode move)
{
    const auto part = [](int sq) {
        return std::string{static_cast<char>('0' + (sq & 15) - 3), static_cast<char>('A' + (sq >> 4) - 3)};
    };
    return part(MoveSrc(move)) + "-" + part(MoveDst(move));
}
