// Link schemes: the calibrated description of another xiangqi client (which
// windows are its own, where its board lies, how moves are clicked in, and
// the pixel signatures of its fourteen piece pictures), and the table of up
// to 128 of them that is the byte image of connect.bin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// How moves are clicked into the client.
enum LinkSendMode : std::uint8_t {
    LINK_SEND_HX = 0,   // synthetic button events, each send checked
    LINK_SEND_QQ = 1,   // synthetic button events, not checked
    LINK_SEND_DRAG = 2, // the real pointer (XTest), put back afterwards
};
constexpr int kLinkSendModeCount = 3;
// "HX", "QQ", "拖放" (UTF-8) for 0..2; nullptr for any other value.
const char* LinkSendModeText(int mode);

// One scheme: 272 bytes, little-endian, the same in memory and in the file.
// Texts are GBK and normally NUL-terminated, but a damaged file may fill a
// field to its end: read them through LinkSchemeName / LinkSchemeKeywords.
struct LinkScheme {
    char name[64];
    char titleKeywords[128];
    std::int32_t boardX;       // sample block of the top-left point, board-window coordinates
    std::int32_t boardY;
    std::int32_t boardOffsetX; // board window origin in the top-level window's coordinates
    std::int32_t boardOffsetY;
    std::int32_t cellSize;     // distance between neighbouring board lines
    std::uint8_t sendMode;     // LinkSendMode
    std::uint8_t autoJoin;
    std::uint8_t clientTitleCheck;
    std::uint8_t pad;
    std::uint32_t pieceSignature[14]; // "KABNRCPkabnrcp" order; red = bottom side at calibration
};
static_assert(sizeof(LinkScheme) == 272);
static_assert(offsetof(LinkScheme, titleKeywords) == 64);
static_assert(offsetof(LinkScheme, boardX) == 192);
static_assert(offsetof(LinkScheme, boardY) == 196);
static_assert(offsetof(LinkScheme, boardOffsetX) == 200);
static_assert(offsetof(LinkScheme, boardOffsetY) == 204);
static_assert(offsetof(LinkScheme, cellSize) == 208);
static_assert(offsetof(LinkScheme, sendMode) == 212);
static_assert(offsetof(LinkScheme, autoJoin) == 213);
static_assert(offsetof(LinkScheme, clientTitleCheck) == 214);
static_assert(offsetof(LinkScheme, pieceSignature) == 216);

// The text of a fixed field up to its first NUL or its end, whichever comes first.
std::string_view FieldText(const char* field, std::size_t size);
inline std::string_view LinkSchemeName(const LinkScheme& s) { return FieldText(s.name, sizeof s.name); }
inline std::string_view LinkSchemeKeywords(const LinkScheme& s)
{
    return FieldText(s.titleKeywords, sizeof s.titleKeywords);
}
// Stores text into a fixed field, cut to size - 1 bytes and NUL-filled.
void SetFieldText(char* field, std::size_t size, std::string_view text);

constexpr int kMaxLinkSchemes = 128;

// The process-wide table: a count and 128 records, the image of connect.bin.
struct LinkSchemeTable {
    std::int32_t count;
    LinkScheme schemes[kMaxLinkSchemes];
};
static_assert(sizeof(LinkSchemeTable) == 34820);
static_assert(offsetof(LinkSchemeTable, schemes) == 4);

extern LinkSchemeTable g_linkSchemes;

// Zeroes the table (count and every record).
void InitLinkSchemeTable(LinkSchemeTable& table = g_linkSchemes);

// Fills the table from a connect.bin file: zeroed first, then up to 34820
// bytes read over its image; a short file fills its prefix. A count outside
// 0..128 reads as 0 and the records stay as read. Returns false when the file
// could not be opened (the table is then empty). Never reports to the user; a
// bad size or count gives one debug trace line.
bool ReadLinkSchemeFile(const std::string& path, LinkSchemeTable& table = g_linkSchemes);

// Writes the whole 34820-byte image, whatever the count, as a complete new
// file (the old file stays intact when writing fails). False on failure,
// with a debug trace line.
bool WriteLinkSchemeFile(const std::string& path, const LinkSchemeTable& table = g_linkSchemes);

// The program's connect.bin (in the program folder).
std::string LinkSchemeFilePath();

// The entry chosen by a CONNECT_MODE value: an empty value takes entry 0; any
// other takes the last entry 0..count-1 whose name is byte-equal to it.
// Returns nullptr when none is equal.
const LinkScheme* FindLinkSchemeByName(const LinkSchemeTable& table, std::string_view name);
