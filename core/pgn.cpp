// The PGN reader: tags into the header fields, the FEN tag and the move text
// into the game text.
#include "board.h"
#include "code_page.h"
#include "file_bytes.h"
#include "game_header.h"
#include "notation.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::atomic<PgnBig5Mapping> g_big5Mapping{nullptr};

bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

bool HasNonAscii(const unsigned char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] >= 0x80) return true;
    return false;
}

// Cuts s to at most limit bytes without splitting a double-byte character.
void CutText(std::string& s, std::size_t limit, bool doubleByte)
{
    if (s.size() <= limit) return;
    std::size_t end = 0;
    while (end < limit) {
        const std::size_t step =
            (doubleByte && IsLead(static_cast<unsigned char>(s[end])) && end + 1 < s.size() &&
             IsTrail(static_cast<unsigned char>(s[end + 1])))
                ? 2
                : 1;
        if (end + step > limit) break;
        end += step;
    }
    s.resize(end);
}

bool NameIs(std::string_view name, const char* want)
{
    const std::size_t n = std::strlen(want);
    if (name.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char a = name[i], b = want[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
        if (a != b) return false;
    }
    return true;
}

// A UTF-8 text in the selected notation's code page: Big5 after the
// installed mapping, GBK as it is; characters the code page lacks become "?".
std::string Utf8ToNotationText(const std::string& utf8)
{
    if (!HasNonAscii(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size())) return utf8;
    if (SelectedNotationTables() != 1) return ConvertCodePage(utf8, CP_UTF8, CP_GBK);
    const PgnBig5Mapping mapping = g_big5Mapping.load();
    return ConvertCodePage(mapping ? mapping(utf8) : utf8, CP_UTF8, CP_BIG5);
}

enum class TagRead { Malformed, Tag, Fen };

// A tag's text (name, blank, quoted value); utf8: the text is UTF-8 and the
// value of a tag that is kept is converted to the notation's code page.
TagRead ProcessTag(CGameHeader& h, std::string tag, bool doubleByte, bool utf8)
{
    const std::size_t nul = tag.find('\0');
    if (nul != std::string::npos) tag.resize(nul);
    const std::size_t blank = tag.find(' ');
    if (blank == std::string::npos) return TagRead::Malformed;
    const std::size_t q1 = tag.find('"', blank);
    if (q1 == std::string::npos) return TagRead::Malformed;
    const std::size_t q2 = tag.find('"', q1 + 1);
    if (q2 == std::string::npos) return TagRead::Malformed;
    std::string name = tag.substr(0, blank);
    CutText(name, kPgnTagTextLimit, doubleByte);

    std::string* field = nullptr;
    if (NameIs(name, "fen") || NameIs(name, "fent")) field = &h.gameText;
    else if (NameIs(name, "Event")) field = &h.Event;
    else if (NameIs(name, "Date")) field = &h.Date;
    else if (NameIs(name, "Round")) field = &h.Round;
    else if (NameIs(name, "Red")) field = &h.Red;
    else if (NameIs(name, "RedTitle")) field = &h.RedTitle;
    else if (NameIs(name, "Black")) field = &h.Black;
    else if (NameIs(name, "BlackTitle")) field = &h.BlackTitle;
    else if (NameIs(name, "Result")) field = &h.Result;
    else if (NameIs(name, "TimeControl")) field = &h.TimeControl;
    if (!field) return TagRead::Tag;

    std::string value = tag.substr(q1 + 1, q2 - q1 - 1);
    if (utf8) {
        // No character of the code page takes fewer bytes than a quarter of
        // its UTF-8: what is cut here would be cut below.
        std::size_t end = std::min(value.size(), 4 * kPgnTagTextLimit);
        while (end < value.size() && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
        value = Utf8ToNotationText(value.substr(0, end));
        doubleByte = true;
    }
    CutText(value, kPgnTagTextLimit, doubleByte);
    *field = std::move(value);
    return field == &h.gameText ? TagRead::Fen : TagRead::Tag;
}

// Bytes with a meaning of their own in PGN text (outside a tag's name and value).
bool IsSyntaxByte(unsigned char c)
{
    switch (c) {
    case '"': case '[': case ']': case '{': case '}': case '(': case ')':
    case '\t': case '\r': case '\n': case '!': case '?': case ' ': case '.':
        return true;
    default:
        return false;
    }
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A coordinate move text such as "h2-e2" (either case).
bool IsCoordinateMove(std::string_view t)
{
    auto file = [](char c) { return (c >= 'a' && c <= 'i') || (c >= 'A' && c <= 'I'); };
    auto rank = [](char c) { return c >= '0' && c <= '9'; };
    return t.size() == 5 && file(t[0]) && rank(t[1]) && t[2] == '-' && file(t[3]) && rank(t[4]);
}

// Position of the side letter of a FEN text as the board reader finds it:
// the first of b, B, r, R, w, W after the first blank; npos when none.
std::size_t SideLetterPos(const std::string& fen)
{
    const std::size_t blank = fen.find(' ');
    if (blank == std::string::npos) return std::string::npos;
    return fen.find_first_of("bBrRwW", blank + 1);
}

// The FEN handed to the Chinese-move reader: the board part and a side letter
// in the form that reader takes ("b" for black, "w" for red).
std::string ConverterFen(std::string fen)
{
    if (fen.compare(0, 4, "fen ") == 0) fen.erase(0, 4);
    const std::size_t side = SideLetterPos(fen);
    const std::size_t blank = fen.find(' ');
    const bool black = side != std::string::npos && (fen[side] == 'b' || fen[side] == 'B');
    return fen.substr(0, blank) + (black ? " b" : " w");
}

} // namespace

bool ParsePgnText(CGameHeader& h, const char* text, std::size_t length, const PgnReadOptions& opt)
{
    h.gameText = opt.startFenDefault ? std::string(StartFen) : std::string();
    if (!text) length = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);

    // Most programs write UTF-8. Its syntax bytes are ASCII and no byte of a
    // longer character is one, so it is read byte by byte as it is; each tag
    // value is converted to the selected notation's code page, the move text
    // to GBK, which holds the notation's glyphs of both scripts (the reader
    // takes GBK whatever the tables). Any other text is read as GBK or Big5,
    // a lead byte and its trail byte together.
    const bool utf8 = length > 0 && IsUtf8Text({reinterpret_cast<const char*>(s), length}) && HasNonAscii(s, length);
    if (utf8 && length >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) { // byte-order mark
        s += 3;
        length -= 3;
    }
    const bool doubleByte = length > 0 && !utf8 && !IsUtf8Text({reinterpret_cast<const char*>(s), length});

    // A tag's quoted value holds any byte up to its closing quote (a line end
    // ends it, and the tag, so that a stray quote costs one tag only).
    // Comments and variations are skipped; variations nest and hold comments.
    bool inTag = false, inTagValue = false, inQuotes = false, inComment = false;
    bool fenTag = false, anyTag = false;
    int variationDepth = 0;
    std::string tag, moves;
    moves.reserve(length / 2);
    std::size_t tokenStart = 0;
    auto skipping = [&] { return inQuotes || inComment || variationDepth > 0; };

    for (std::size_t i = 0; i < length; ++i) {
        // A run of ordinary characters goes to the tag or the move text whole.
        // A double-byte character counts as one: its trail byte is never a
        // bracket or a brace.
        std::size_t j = i;
        while (j < length) {
            const unsigned char c = s[j];
            if (doubleByte && IsLead(c) && j + 1 < length && IsTrail(s[j + 1])) j += 2;
            else if (IsSyntaxByte(c)) break;
            else ++j;
        }
        if (j > i) {
            if (inTag) tag.append(reinterpret_cast<const char*>(s + i), j - i);
            else if (!skipping()) moves.append(reinterpret_cast<const char*>(s + i), j - i);
            i = j - 1;
            continue;
        }
        const unsigned char b = s[i];
        if (inTagValue) {
            if (b == '\r' || b == '\n') {
                inTag = inTagValue = false;
                tag.clear();
            } else {
                tag += static_cast<char>(b);
                if (b == '"') inTagValue = false;
            }
            continue;
        }
        switch (b) {
        case '"':
            if (inTag) {
                tag += '"';
                inTagValue = true;
            } else if (!inComment && variationDepth == 0) {
                inQuotes = !inQuotes;
            }
            break;
        case '[':
            if (!inTag && !skipping()) {
                tag.clear();
                inTag = true;
            }
            break;
        case ']':
            if (inTag) {
                inTag = false;
                const TagRead read = ProcessTag(h, std::move(tag), doubleByte, utf8);
                if (read == TagRead::Fen) fenTag = true;
                if (read != TagRead::Malformed) anyTag = true;
                tag.clear();
            }
            break;
        case '{':
            if (!inTag && !inQuotes && !inComment) inComment = true;
            break;
        case '}':
            if (inComment) inComment = false;
            break;
        case '(':
            if (!inTag && !inQuotes && !inComment) ++variationDepth;
            break;
        case ')':
            if (!inTag && !inQuotes && !inComment && variationDepth > 0) --variationDepth;
            break;
        default:
            if (inTag) {
                tag += static_cast<char>(b);
            } else if (skipping()) {
                // dropped
            } else if (b == '\t' || b == '\r' || b == '\n' || b == '!' || b == '?' || b == ' ') {
                moves += ' ';
                tokenStart = moves.size();
            } else if (b == '.') {
                moves.resize(tokenStart); // the move number and its '.'
            } else {
                moves += static_cast<char>(b);
            }
            break;
        }
    }

    if (!opt.alwaysSucceed) {
        if (h.gameText.empty()) return false;
        const auto board = std::make_unique<CBoardState>();
        if (!BoardFromFen(*board, h.gameText.c_str())) return false;
    }

    // The move text as one line: up to a 0 byte, trimmed, single blanks.
    const std::size_t nul = moves.find('\0');
    if (nul != std::string::npos) moves.resize(nul);
    std::size_t from = 0, to = moves.size();
    while (from < to && IsSpace(moves[from])) ++from;
    while (to > from && IsSpace(moves[to - 1])) --to;
    std::string line;
    line.reserve(to - from);
    for (std::size_t i = from; i < to; ++i)
        if (moves[i] != ' ' || line.back() != ' ') line += moves[i];
    if (utf8) line = ConvertCodePage(line, CP_UTF8, CP_GBK);

    // A result token at the end ("1-0", "0-1", "1/2-1/2") is cut; a coordinate move is kept.
    const std::size_t lastBlank = line.rfind(' ');
    if (lastBlank != std::string::npos) {
        const std::string_view last(line.data() + lastBlank + 1, line.size() - lastBlank - 1);
        if (last.find('-') != std::string_view::npos && !IsCoordinateMove(last)) line.resize(lastBlank);
    }

    std::string fen = h.gameText;
    if (!opt.keepWholeFen) {
        // The board and the side letter only.
        if (fen.compare(0, 4, "fen ") == 0) fen.erase(0, 4);
        const std::size_t side = SideLetterPos(fen);
        if (side != std::string::npos) fen.resize(side + 1);
        h.gameText = fen;
    }
    h.gameText += " moves ";
    const std::size_t movesAt = h.gameText.size();

    if (line.size() >= 3 && line[2] == '-') {
        for (char c : line) {
            if (c == '-') continue;
            h.gameText += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        }
    } else {
        ChineseMovesOptions co;
        co.maxText = opt.chineseMaxText;
        h.gameText += ChineseMovesToIccs(ConverterFen(fen).c_str(), line.c_str(), co);
    }
    // Without a FEN tag a game from the start position needs a tag or a move
    // to show for it: an empty or foreign text is no game.
    if (!fenTag && !anyTag && !opt.alwaysSucceed && h.gameText.size() == movesAt) {
        h.gameText.clear();
        return false;
    }
    return true;
}

void SetPgnBig5Mapping(PgnBig5Mapping mapping) { g_big5Mapping.store(mapping); }

bool ReadPgnFile(CGameHeader& header, const std::string& path, const PgnReadOptions& opt)
{
    std::vector<std::uint8_t> bytes;
    if (ReadFileBytes(path, kMaxPgnFileSize, bytes) != FileReadStatus::Ok) return false;
    const std::size_t size = bytes.size();
    bytes.push_back(0);
    return ParsePgnText(header, reinterpret_cast<const char*>(bytes.data()), size, opt);
}
