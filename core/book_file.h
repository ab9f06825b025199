// Opening-book files: arrays of 28-byte little-endian BookRecord entries sorted
// by the unsigned 64-bit position key, with no header. Two key schemes are
// read: scheme 0 is the board's own key (CBoardState::key); scheme 1 keys the
// half-turn rotated board with AltZobristTable and stores rotated moves. The
// scheme of a file is recognised from its start-position record when opened.
//
// The three book slots stay open for reading and in-place editing from
// OpenBooks until CloseBooks. Queries, the weighted pick and the edits are in
// book_query.h.
#pragma once

#include "board.h"
#include "file_replace.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct BookRecord {
    std::uint32_t keyLo;
    std::uint32_t keyHi;
    std::uint16_t move;  // MoveCode in the square numbering of the file's scheme
    std::uint16_t flags; // bit 0: disabled (listed, never picked)
    std::uint32_t games;
    std::int32_t wins;
    std::int32_t losses;
    std::int32_t score;
};
static_assert(sizeof(BookRecord) == 28, "a book record is 28 bytes");

constexpr int kBookRecordSize = 28;
constexpr int kMaxBookResults = 512;
constexpr std::uint16_t kBookMoveDisabled = 1;

inline std::uint64_t BookRecordKey(const BookRecord& r) { return static_cast<std::uint64_t>(r.keyHi) << 32 | r.keyLo; }
inline void SetBookRecordKey(BookRecord& r, std::uint64_t key)
{
    r.keyLo = static_cast<std::uint32_t>(key);
    r.keyHi = static_cast<std::uint32_t>(key >> 32);
}
inline bool BookRecordEnabled(const BookRecord& r) { return (r.flags & kBookMoveDisabled) == 0; }

// The on-disk form, little-endian whatever the host's byte order.
void EncodeBookRecord(const BookRecord& r, std::uint8_t out[kBookRecordSize]);
BookRecord DecodeBookRecord(const std::uint8_t in[kBookRecordSize]);

// Writes a book file whole or not at all: records go to a temporary file in
// the target's folder, which Commit renames over the target (keeping an
// existing target's permissions). Dropped without Commit, the temporary file
// is removed and the target is untouched.
class BookFileWriter {
public:
    explicit BookFileWriter(const std::string& path) : out_(path) {}

    // False once the temporary file could not be made or a write failed.
    bool Ok() const { return out_.Ok(); }
    void Write(const BookRecord& r);
    void WriteBytes(const void* data, std::size_t bytes) { out_.Write(data, bytes); } // records already in file form
    // Completes the file and renames it over the target; false when the target
    // was not replaced (error, when given, then says why).
    bool Commit(std::string* error = nullptr) { return out_.Commit(error) == FileWriteResult::Written; }
    void Abandon() { out_.Abandon(); }

private:
    CFileReplacer out_;
};

// Writes records in the order given (the caller sorts them) to a temporary
// file beside path and renames it over path, so an existing book is replaced
// whole or not at all. False when nothing was replaced.
bool WriteBookFile(const std::string& path, const BookRecord* records, std::size_t count);
bool WriteBookFile(const std::string& path, const std::vector<BookRecord>& records);

// One book slot.
struct CBookFile {
    std::FILE* file = nullptr; // none when closed
    std::int32_t recordCount = 0; // -1 during an open and after a failed one, 0 when closed
    std::string path;          // empty when closed
    std::uint8_t scheme = 0;   // key scheme of the file, 0 or 1
    std::int32_t resultCount = 0;
    BookRecord results[kMaxBookResults] = {}; // ranked results of the last query, board moves
    std::uint64_t resultKey = 0; // CBoardState::key of the position in results

    CBookFile() = default;
    ~CBookFile();
    CBookFile(const CBookFile&) = delete;
    CBookFile& operator=(const CBookFile&) = delete;

    bool IsOpen() const { return file != nullptr; }
};

// Slot 0 rbook.bin (red-good), slot 1 bbook.bin (black-good), slot 2 nbook.bin (general).
constexpr int kRedBookSlot = 0;
constexpr int kBlackBookSlot = 1;
constexpr int kGeneralBookSlot = 2;
constexpr int kBookSlotCount = 3;
extern CBookFile g_bookFiles[kBookSlotCount];
extern int g_currentBookIndex; // slot that answered the last query, -1 none
extern int g_bookIndexMode;    // SETTINGS/BookIndex: 1 consults the side's book first

// Opens rbook.bin, bbook.bin and nbook.bin of folder into slots 0, 1, 2; a
// failure only leaves its slot closed. A missing trailing "/" is supplied.
void OpenBooks(const std::string& folder);
// Opens and recognises one book; true when the slot is open. An open slot is
// closed first. The cached results are kept.
bool OpenBookFile(CBookFile& slot, const std::string& path);
// Closes every open slot and resets it.
void CloseBooks();
// Closes the slot's file when open; resultCount 0, scheme 0, recordCount 0, path empty.
void ResetBookFile(CBookFile& slot);
// Slot i of g_bookFiles, nullptr when i is outside 0..2.
CBookFile* GetBookSlot(int i);

// Reads record n. On failure (closed slot, n out of range, seek or read
// failure) out is set to an all-zero record and false is returned.
bool ReadBookRecord(CBookFile& slot, std::int64_t n, BookRecord& out);
// Writes record n in place; false when the slot is closed or the write fails.
bool WriteBookRecord(CBookFile& slot, std::int64_t n, const BookRecord& r);
// Index of the first record with the key, or recordCount when there is none.
std::int32_t FindBookRecord(CBookFile& slot, std::uint64_t key);
// Number of records whose key is below key (where a record of key would go).
std::int32_t BookLowerBound(CBookFile& slot, std::uint64_t key);
// Rewrites the open book through a temporary file renamed over it: record
// *inserted goes before index insertAt (insertAt >= recordCount appends) when
// inserted is not null, and record deleteAt (when in range) is left out. The
// slot is then reopened (a book left without a usable start record closes).
// False when the book could not be replaced; it is then reopened as it was.
bool RewriteBookFile(CBookFile& slot, std::int64_t insertAt, const BookRecord* inserted, std::int64_t deleteAt);
// Reads the file once so later record reads come from the system's file cache.
void CacheBookFile(CBookFile& slot, std::int64_t size);

// Key scheme 1.
// Board point sq -> 254 - sq, every off-board index -> 0.
extern const std::array<std::uint8_t, 256> RotateSquareTable;
// Board point (y, x) -> (y, 14 - x), every off-board index -> 0.
extern const std::array<std::uint8_t, 256> MirrorSquareTable;

struct AltKeyPair {
    std::uint64_t key;       // the position's own scheme-1 key
    std::uint64_t mirrorKey; // the scheme-1 key of its left-right mirror
};
AltKeyPair AltBookKeys(const std::int32_t pieceSquare[48], int side);
inline AltKeyPair AltBookKeys(const CBoardState& b) { return AltBookKeys(b.pieceSquare, b.side); }
std::uint64_t AltSideKey(int side);
// Both squares through RotateSquareTable; its own inverse on board moves.
MoveCode MapBookMove(MoveCode m);
// Both squares through MirrorSquareTable; its own inverse on board moves.
MoveCode MirrorBookMove(MoveCode m);
