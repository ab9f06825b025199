// XQF game files: a 1024-byte header (start position by piece slots, result,
// texts) followed by move records with comments. Version 11 and above store
// the pieces and the records encoded with keys from the header. Read only; the
// main line is read, variations are not followed: the records come in file
// order, the main line first, and it ends at the first record whose flags say
// it has no next move (0x80 in encoded files, none of 0xF0 in plain ones).
#pragma once

#include "board.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CGameHeader;

class CXqfGame {
public:
    CXqfGame() = default;
    virtual ~CXqfGame() = default;

    // In the places of the first ten CGameHeader fields; Round and the titles
    // are never filled.
    std::string Event;
    std::string Site;
    std::string Date;
    std::string Round;
    std::string Red;
    std::string RedTitle;
    std::string Black;
    std::string BlackTitle;
    std::string Result; // "1-0", "0-1", "1/2-1/2" or "*"
    std::string TimeControl;
    std::vector<std::string> comments;  // one per record read, the root's first; "" for none
    std::vector<std::string> iccsMoves; // ICCS text of each move record
    std::string spare;                  // nothing reads or writes it
    std::string gameText;               // FEN of the start position, " moves", " <iccs>" per move
};

struct XqfOptions {
    bool keepMoveTexts = true; // the book builder keeps no iccsMoves list
    bool requireKings = true;  // passed to BoardFromFen for the start position

    static XqfOptions BookBuilder() { return XqfOptions{false, false}; }
};

constexpr std::size_t kXqfMaxFileBytes = 0x100000; // 1048576
constexpr std::size_t kXqfHeaderBytes = 1024;

// The format's fixed key string of encoded files.
extern const char kXqfKeyString[33];

// Empties the ten strings and the comments (iccsMoves is left as it is).
void ResetXqfGame(CXqfGame& game);

// The start position from the 32 piece bytes at offset 16 of header (which
// holds at least 48 bytes): slots 0..15 red, 16..31 black, rook knight bishop
// advisor king advisor bishop knight rook cannon cannon pawn x5; a value v of
// 0..89 is file v / 10, rank v % 10 from red's side; larger values are off the
// board. A later slot on a taken square replaces the piece there. Red is to
// move. True when BoardFromFen accepts the position (both kings placed, unless
// requireKings is off).
bool XqfBoardFromPieces(CBoardState& board, const std::uint8_t* header, bool requireKings = true);

// Reads an XQF file. False (the record reset, gameText StartFen) when the
// file cannot be opened, does not begin with "XQ", is larger than
// kXqfMaxFileBytes or smaller than kXqfHeaderBytes; otherwise true.
bool ReadXqfFile(CXqfGame& game, const std::string& path, const XqfOptions& opt = {});

// The same reading over bytes already in memory.
bool ParseXqfData(CXqfGame& game, const std::uint8_t* data, std::size_t size, const XqfOptions& opt = {});

// What File Open keeps of an XQF game: Event, Date, Result, Site, Red, Black,
// TimeControl and the game text. The other header fields are left as they are.
void CopyXqfToHeader(const CXqfGame& game, CGameHeader& header);

// The decoding keys of an encoded file, from its header bytes (at least 16).
struct XqfKeys {
    std::uint8_t k1 = 0, k2 = 0, k3 = 0; // piece offset, source offset, destination offset
    std::int32_t k4 = 0;                 // comment-length offset
    std::uint8_t table[32] = {};         // subtracted from every byte from offset 1024 on
};
XqfKeys XqfComputeKeys(const std::uint8_t* header);
