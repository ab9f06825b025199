// bookinfo.bin, the game-information book: whole games with a title and a
// result, and an index from positions (low 16 bits of the position key) to
// the games that pass through them.
//
// Layout (little-endian, packed): u32 game count G, u32 index entry count E,
// u32 index offset; G records {u32 length L, u8 result, title + NUL, u16 moves};
// E entries {u16 key16, u16 game number}, ascending by key16. A title whose
// first byte is 0 marks the game deleted. Games are replayed from StartFen.
#pragma once

#include "board.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t kBookInfoHeaderBytes = 12;
constexpr std::size_t kBookInfoMaxGames = 65536; // game numbers are 16 bits wide
constexpr std::size_t kBookInfoMaxTitleBytes = 259;

// Result byte values.
constexpr std::uint8_t kBookInfoBlackWon = 0;
constexpr std::uint8_t kBookInfoDraw = 1;
constexpr std::uint8_t kBookInfoRedWon = 2;
constexpr std::uint8_t kBookInfoNoResult = 0xFF;

struct BookInfoGame {
    std::size_t offset = 0;          // of the record in the file
    std::uint32_t length = 0;        // L, the record's length
    std::uint8_t result = kBookInfoNoResult;
    std::string title;               // GBK; empty for a deleted game
    std::vector<MoveCode> moves;     // none for a deleted game

    bool Deleted() const { return title.empty(); }
};

struct BookInfoIndexEntry {
    std::uint16_t key16;
    std::uint16_t game;
};

// The reader. Every count, length, offset and game number is checked against
// the data before use: the walk of records stops at the first record that is
// shorter than 6 bytes or would end beyond the data (or beyond the index),
// a title without its terminating 0 inside the record reads as deleted, index
// entries beyond the data are not read, and entries naming a game that has no
// record are dropped. Consistent() tells whether anything had to be dropped.
class BookInfoFile {
public:
    // Reads the whole file. False (and empty) when it cannot be read or is
    // shorter than its 12-byte header.
    bool Load(const std::string& path);
    bool LoadBytes(const std::uint8_t* data, std::size_t size);
    void Clear();

    bool Loaded() const { return m_loaded; }
    bool Consistent() const { return m_consistent; }
    std::size_t DataSize() const { return m_dataSize; }
    // The header as stored.
    std::uint32_t StoredGameCount() const { return m_storedGames; }
    std::uint32_t StoredEntryCount() const { return m_storedEntries; }
    std::uint32_t StoredIndexOffset() const { return m_storedIndexOffset; }

    const std::vector<BookInfoGame>& Games() const { return m_games; }
    const std::vector<BookInfoIndexEntry>& Index() const { return m_index; }

    // Game numbers of the index entries whose key16 is keyA or keyB, in index
    // order; a game appears once per matching entry. Deleted games are included
    // (the caller skips them, as it applies its filters).
    std::vector<int> FindGames(std::uint16_t keyA, std::uint16_t keyB) const;

    // Marks game n deleted in the file at path by writing one 0 byte at its
    // title's first byte; nothing else changes. Refused (false, file untouched)
    // when n has no record here, or when the record on disk no longer matches
    // the loaded one (the file was replaced since it was loaded). Does not
    // reload: call Load again afterwards.
    bool DeleteGame(const std::string& path, int n) const;

private:
    bool Parse(std::vector<std::uint8_t> bytes);

    bool m_loaded = false;
    bool m_consistent = true;
    std::size_t m_dataSize = 0;
    std::uint32_t m_storedGames = 0, m_storedEntries = 0, m_storedIndexOffset = 0;
    std::vector<BookInfoGame> m_games;
    std::vector<BookInfoIndexEntry> m_index;
    std::vector<std::uint8_t> m_data; // the file as loaded, for the on-disk check before a deletion
};

// The writer used by the book builder: collects games in memory and writes
// the whole file at once.
class BookInfoWriter {
public:
    enum class AddStatus {
        Added,
        TooManyGames, // 65536 games are already held: game numbers are 16 bits wide
        TooLarge,     // the file would pass 4 GiB
        Mismatch,     // moves and keys differ in number
    };

    // result: 2 red won, 1 draw, 0 black won, anything else no known result
    // (stored as 0xFF). The title is cut at a 0 byte and to 259 bytes (never
    // inside a double-byte character). keys16[i] is the low 16 bits of the key
    // of the position before move i.
    AddStatus AddGame(int result, const std::string& title, const std::vector<MoveCode>& moves,
                      const std::vector<std::uint16_t>& keys16);
    // Moves and keys from a board's move history (the game as played on it).
    AddStatus AddGame(int result, const std::string& title, const CBoardState& board);

    bool Full() const { return m_gameCount >= kBookInfoMaxGames; }
    std::size_t GameCount() const { return m_gameCount; }
    std::size_t EntryCount() const { return m_entries.size(); }

    // The whole file: header, records in the order added, then the index
    // sorted by key16 (entries with equal key16 stay in game and ply order).
    std::vector<std::uint8_t> Bytes() const;

    // Writes Bytes() to a new file beside path and renames it over path, so a
    // failure never leaves a half-written book. On failure error (if given)
    // gets the reason.
    bool WriteFile(const std::string& path, std::string* error = nullptr) const;

private:
    std::size_t m_gameCount = 0;
    std::vector<std::uint8_t> m_records;
    std::vector<BookInfoIndexEntry> m_entries;
};

// The result value of a game line ("<fen> moves ... <result>"), searched in the
// whole line: 2 when "1-0" occurs after the first character, else 1 for
// "1/2-1/2", else 0 for "0-1", else -1.
int BookInfoResultFromLine(const std::string& line);

// Cuts a title at its first 0 byte and to at most maxBytes bytes without
// splitting a GBK double-byte character.
std::string BookInfoCutTitle(const std::string& title, std::size_t maxBytes = kBookInfoMaxTitleBytes);
