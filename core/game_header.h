// The game header: the PGN tags of a game and the game itself as one text
// ("<fen> moves <iccs> <iccs> ..."), the PGN reader that fills it and the
// writer of its tag block.
//
// All texts are 8-bit bytes (GBK, or Big5 where the notation is Big5); the
// reader converts a UTF-8 text to them, nothing else converts them.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

class CGameHeader {
public:
    // All twelve strings empty, then ResetGameHeader with the current defaults.
    CGameHeader();
    virtual ~CGameHeader() = default;

    std::string Event;
    std::string Site;
    std::string Date;
    std::string Round;
    std::string Red;
    std::string RedTitle;
    std::string Black;
    std::string BlackTitle;
    std::string Result;
    std::string TimeControl;
    std::string spare;    // nothing reads or writes it
    std::string gameText; // FEN text, " moves ", the moves
};

// Where a header reset takes its defaults from. The main program supplies one
// that reads its profile and string table; the book builder one that leaves
// every name empty (BuilderGameHeaderDefaults). Without a provider the
// built-in defaults below are used.
class IGameHeaderDefaults {
public:
    virtual ~IGameHeaderDefaults() = default;
    // SAVEINFO/<key> of the profile, key "RED" or "BLACK"; def when the key is missing.
    virtual std::string ProfileName(const char* key, const char* def) const;
    // String 22455 (red side's title) or 22456 (black side's title).
    virtual std::string TitleString(int id) const;
    // The current time; today's date is taken from it in local time.
    virtual std::time_t Now() const;
};

// The built-in default provider: every profile key missing ("RED", "BLACK"),
// titles "紅方" and "黑方" in GBK, the system clock.
const IGameHeaderDefaults& BuiltInGameHeaderDefaults();

// The book builder's reset: every name and title empty, today's date.
class BuilderGameHeaderDefaults : public IGameHeaderDefaults {
public:
    std::string ProfileName(const char*, const char*) const override { return {}; }
    std::string TitleString(int) const override { return {}; }
};

constexpr int kRedTitleStringId = 22455;
constexpr int kBlackTitleStringId = 22456;

// The process-wide provider used by the constructor and the one-argument
// ResetGameHeader. Set it once at start (nullptr returns to the built-in one);
// the provider must outlive every header reset made with it.
void SetGameHeaderDefaults(std::shared_ptr<const IGameHeaderDefaults> provider);
const IGameHeaderDefaults& GameHeaderDefaults();

// Sets Event, Site, Round, Result and TimeControl empty, Date to today
// ("%Y-%m-%d"), Red and Black from the profile (falling back to the titles
// when the profile text is empty) and the two titles. spare and gameText stay.
void ResetGameHeader(CGameHeader& header);
void ResetGameHeader(CGameHeader& header, const IGameHeaderDefaults& defaults);

void SetHeaderText(CGameHeader& header, const std::string& text);

// The eleven tag lines, each ending in CR LF: Fen (the caller's FEN), Event,
// Site, Date, Round, Red, RedTitle, Black, BlackTitle, Result, TimeControl.
// Values are written as they are, but for a '"' written as '\'' and line ends as blanks.
std::string FormatPgnHeader(const CGameHeader& header, const std::string& fen);

// ---- PGN reading ----

constexpr std::size_t kMaxPgnFileSize = 262144; // larger files are refused
constexpr std::size_t kPgnTagTextLimit = 1023;  // tag names and values are cut to this many bytes

// The default reads text from the clipboard: only a text with a usable FEN
// tag is a game. GameFile() reads game files (File Open, LastGame.pgn): a
// file without a FEN tag holds a game from the start position, as most
// programs write it. BookBuilder() gives the book builder's: a game from the
// start position when no FEN tag is present, the tag's FEN kept whole and
// unchecked, success whenever the text was read, and Chinese move texts of
// 10240 bytes or more ignored.
struct PgnReadOptions {
    bool startFenDefault = false;        // gameText starts as StartFen
    bool keepWholeFen = false;           // FEN neither cut after the side letter nor checked
    bool alwaysSucceed = false;          // true whenever the text was read
    std::size_t chineseMaxText = 0;      // 0: any length; else longer move texts give no moves
    static PgnReadOptions GameFile();
    static PgnReadOptions BookBuilder();
};

// Reads the file whole (at most kMaxPgnFileSize bytes) and parses it with
// ParsePgnText. False when the file cannot be read or is too large; the
// header is then unchanged.
bool ReadPgnFile(CGameHeader& header, const std::string& path,
                 const PgnReadOptions& opt = PgnReadOptions::GameFile());

// Fills the tags and gameText from PGN text of length bytes (a 0 byte ends
// the move text, as in a C string; tags after it are still read). True when a
// usable FEN tag was found (or no FEN tag with startFenDefault; always, with
// alwaysSucceed). Tags the text lacks keep the header's values.
//
// The text is GBK or Big5 (both glyph sets are read), or UTF-8: a text that
// is well-formed UTF-8 and not plain ASCII has its tag values converted to
// the selected notation's code page (Big5 when SelectNotationTables(1), after
// the mapping of SetPgnBig5Mapping, else GBK), with "?" for a character that
// code page lacks, and its moves read in either script whatever the tables.
//
// In the move text, "!" and "?" (a move's annotation) separate like blanks.
//
// Tags: a name, a blank and a quoted value; the value runs to its closing
// quote and may hold brackets (a line end inside it drops the tag). Comments
// in braces, quoted stretches and variations in parentheses are skipped;
// variations nest and may hold comments with any brackets.
bool ParsePgnText(CGameHeader& header, const char* text, std::size_t length, const PgnReadOptions& opt = {});

// The mapping UTF-8 tag values go through before they are converted to Big5
// (the main program maps simplified characters to traditional ones, which
// Big5 holds); nullptr: none. Set it once at start.
using PgnBig5Mapping = std::string (*)(const std::string& utf8);
void SetPgnBig5Mapping(PgnBig5Mapping mapping);
