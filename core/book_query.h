// Book queries, the weighted pick and the edits of the open books
// (book_file.h). Every query caches its ranked results in the answering slot
// with the position's key and remembers that slot in g_currentBookIndex; the
// pick and all edits work on that current slot. Results always hold moves in
// the board's own square numbering, whatever the file's key scheme.
#pragma once

#include "book_file.h"

#include <cstdint>
#include <functional>

// Ranking: enabled before disabled, then higher score, then more games.
bool BookRecordBefore(const BookRecord& x, const BookRecord& y);
// The exchange sort of the results: for a = 0..n-2, b = a+1..n-1, results a
// and b change places when b ranks before a. Ties come out in this order.
void RankBookRecords(BookRecord* records, int count);

// The query on one slot: its results (at most 512, ranked), count set.
const BookRecord* CollectBookMoves(CBookFile& slot, const CBoardState& position, int& count);
// The query across the side's book and the general book (g_bookIndexMode);
// sets g_currentBookIndex and answers the answering slot's results.
const BookRecord* QueryBookMoves(const CBoardState& position, int& count);
// The slot of g_currentBookIndex, nullptr when it is outside 0..2.
CBookFile* GetCurrentBook();
// Whether a query of the current book for the position would list the move
// (in a scheme-1 book also through the mirror position's records). Reads the
// file; the cached results stay as they are.
bool CurrentBookListsMove(const CBoardState& position, MoveCode move);

// The 15-bit pseudo-random draw of the pick (0..32767), a linear
// congruential generator.
class BookRandom {
public:
    explicit BookRandom(std::uint32_t seed) : state_(seed) {}
    int Next()
    {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>(state_ >> 16 & 0x7FFF);
    }

private:
    std::uint32_t state_;
};

// A draw source: each call yields an integer in 0..32767 (others are clamped).
using BookDraw = std::function<int()>;

// A book move for the position by weighted chance among the leading run of
// enabled, positively scored results of the current book's cache (at most the
// first 100), or 0. The cache must belong to this position. The default draw
// is a BookRandom seeded with the current time in seconds on every call.
MoveCode PickBookMove(const CBoardState& position);
MoveCode PickBookMove(const CBoardState& position, const BookDraw& draw);

enum class BookEditResult {
    Written,   // the book file was changed
    Unchanged, // nothing to do (no record with that move, nothing disabled)
    Failed,    // no current open book (nothing written), or the file could not be written:
               // an insertion or deletion then leaves the book as it was

};

// The edits work on the current book. In a scheme-0 book the record is filed
// under the position's key; in a scheme-1 book under its alternative key with
// the move rotated. The caches are left as they were: refresh the lists after.
//
// Inserts the record, before any records of its key (the file stays sorted).
BookEditResult AddBookRecord(const CBoardState& position, const BookRecord& record);
// Overwrites the first record of the position with the record's move; inserts
// the record when the position has no record; Unchanged when the position has
// records but none with that move.
BookEditResult ModifyBookRecord(const CBoardState& position, const BookRecord& record);
// Removes the first record of the position with the move; Unchanged when there
// is none. A book left without a usable start record closes when reopened.
BookEditResult DeleteBookRecord(const CBoardState& position, MoveCode move);
// Clears the disabled bit of every record of the current book, in place
// (a write failure may leave part of the records enabled).
// (The frame's handler of "啟用開局庫所有招法" calls it, then refreshes the lists.)
BookEditResult EnableAllBookMoves();
