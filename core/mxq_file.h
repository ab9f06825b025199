// MXQ game files: a plain sequence of length-prefixed GBK strings (site, date,
// players and result, ratings, time control, the end reason) with the moves
// between a "Moves" and an "Ends" string. Read only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CGameHeader;

// The record an MXQ file is read into. The first twelve strings stand where
// the fields of CGameHeader stand, the two ratings in the places of the titles.
class CMxqGameInfo {
public:
    CMxqGameInfo() = default;
    virtual ~CMxqGameInfo() = default;

    std::string Event;       // never filled
    std::string Site;
    std::string Date;
    std::string Round;       // never filled
    std::string Red;
    std::string RedRating;   // "等级分" + rating
    std::string Black;
    std::string BlackRating;
    std::string Result;      // "1-0", "1/2-1/2", "0-1" or "*"
    std::string TimeControl; // "<n>分钟 步时<n>分钟 读秒<n>"
    std::string spare;       // nothing reads or writes it
    std::string gameText;    // StartFen " moves" and " <iccs>" per move; empty without "Moves"
    std::string reason;      // "(原因：" + text + ")"
};

// Reading options. The defaults are the main program's reader; the book
// builder's reader is MxqOptions::BookBuilder().
struct MxqOptions {
    // A string whose length byte is 128 or more makes the whole reading fail,
    // so the caller can try the file as PGN instead.
    bool rejectLongStrings = false;
    // In the move section, a string shorter than four characters or whose first
    // or fourth character is not a digit ends the move section.
    bool strictMoves = false;

    static MxqOptions BookBuilder() { return MxqOptions{true, true}; }
};

constexpr std::size_t kMxqMaxFileBytes = 0x40000; // 262144

// Reads an MXQ file. False when it cannot be opened or is larger than
// kMxqMaxFileBytes (and, with rejectLongStrings, when a length byte is >= 128);
// otherwise true, whatever the strings held. The record is filled on top of
// what it holds (use a fresh one).
bool ReadMxqFile(CMxqGameInfo& info, const std::string& path, const MxqOptions& opt = {});

// The same reading over bytes already in memory (no size bound).
bool ParseMxqData(CMxqGameInfo& info, const std::uint8_t* data, std::size_t size, const MxqOptions& opt = {});

// What File Open keeps of an MXQ game: Site, Date, Red, Black, TimeControl,
// the ratings as the titles, Result directly followed by the reason, and the
// game text. The other header fields are left as they are.
void CopyMxqToHeader(const CMxqGameInfo& info, CGameHeader& header);
