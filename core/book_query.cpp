/*
 * Finds the moves a book holds for a position, picks one by weighted chance and edits the records.
 * A query walks the sorted file from the first record of the position's key, turns the moves into
 * board numbering, drops repeats, ranks the rest and leaves them in the slot. It also sets
 * g_currentBookIndex, which the pick and the edits go by; the pick further needs that slot's cache
 * to be for the same position. Edits translate key and move into the file's scheme and leave the
 * cache alone, so only a new query shows their effect.
 */
#include "book_query.h"

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxPickCandidates = 100;

bool HasMove(const CBookFile& slot, MoveCode m)
{
    for (int i = 0; i < slot.resultCount; ++i)
        if (slot.results[i].move == m) return true;
    return false;
}

// An open book with records, or nullptr.
CBookFile* EditableBook()
{
    CBookFile* slot = GetCurrentBook();
    return slot != nullptr && slot->file != nullptr && slot->recordCount > 0 ? slot : nullptr;
}

// The key under which the position is filed in the slot's scheme.
std::uint64_t FileKey(const CBookFile& slot, const CBoardState& position)
{
    return slot.scheme == 1 ? AltBookKeys(position).key : position.key;
}

// The same mapping serves both ways, here from board to file and in VisitBookMoves from file to
// board, so it has to be its own inverse.
MoveCode FileMove(const CBookFile& slot, MoveCode m) { return slot.scheme == 1 ? MapBookMove(m) : m; }

BookEditResult SortedInsert(CBookFile& slot, const BookRecord& record)
{
    const std::int32_t at = BookLowerBound(slot, BookRecordKey(record));
    if (at < 0) return BookEditResult::Failed;
    return RewriteBookFile(slot, at, &record, -1) ? BookEditResult::Written : BookEditResult::Failed;
}

// Index of the first record of key whose move is m, -1 when there is none, -2 on a read failure.
std::int64_t FindKeyMove(CBookFile& slot, std::uint64_t key, MoveCode m)
{
    BookRecord r;
    for (std::int64_t i = FindBookRecord(slot, key); i >= 0 && i < slot.recordCount; ++i) {
        if (!ReadBookRecord(slot, i, r)) return -2;
        // Equal keys lie side by side in the sorted file, so the first other key ends the search.
        if (BookRecordKey(r) != key) break;
        if (r.move == m) return i;
    }
    return -1;
}

} // namespace

bool BookRecordBefore(const BookRecord& x, const BookRecord& y)
{
    const bool xOn = BookRecordEnabled(x), yOn = BookRecordEnabled(y);
    if (xOn != yOn) return xOn;
    if (x.score != y.score) return x.score > y.score;
    return x.games > y.games;
}

// Not stable: with equal A and B followed by a better C, C changes places with A and the result is
// C, B, A. A stable sort would list ties differently.
void RankBookRecords(BookRecord* records, int count)
{
    for (int a = 0; a + 1 < count; ++a)
        for (int b = a + 1; b < count; ++b)
            if (BookRecordBefore(records[b], records[a])) std::swap(records[a], records[b]);
}

namespace {

// Calls visit(record) with every record the slot holds for the position,
// in file order, with board moves (in a scheme-1 book also the records of the
// mirror position, mirrored back); stops early when visit answers false.
template <class Visit>
void VisitBookMoves(CBookFile& slot, const CBoardState& position, Visit visit)
{
    if (slot.file == nullptr || slot.recordCount <= 0) return;
    struct Lookup {
        std::uint64_t key;
        bool mirrored;
    };
    Lookup lookups[2];
    int lookupCount = 0;
    AltKeyPair alt{0, 0};
    if (slot.scheme == 1) {
        alt = AltBookKeys(position);
        lookups[lookupCount++] = {alt.key, false};
        lookups[lookupCount++] = {alt.mirrorKey, true};
    } else {
        lookups[lookupCount++] = {position.key, false};
    }
    for (int k = 0; k < lookupCount; ++k) {
        const std::uint64_t key = lookups[k].key;
        BookRecord r;
        for (std::int64_t i = FindBookRecord(slot, key); i < slot.recordCount; ++i) {
            // A failed read ends only this key's run; the mirror lookup still follows.
            if (!ReadBookRecord(slot, i, r) || BookRecordKey(r) != key) break;
            if (slot.scheme == 1) {
                // The move is mirrored while still in the file's numbering and mapped to the
                // board's afterwards. The record also gets the position's own key, so it looks
                // like a directly filed one. If both keys are equal, the same records are visited
                // twice, the second time mirrored.
                if (lookups[k].mirrored) {
                    r.move = MirrorBookMove(r.move);
                    SetBookRecordKey(r, alt.key);
                }
                r.move = MapBookMove(r.move);
            }
            if (!visit(r)) return;
        }
    }
}

} // namespace

const BookRecord* CollectBookMoves(CBookFile& slot, const CBoardState& position, int& count)
{
    slot.resultCount = 0;
    // The board key is stored for a scheme-1 book too, because PickBookMove compares it with
    // position.key.
    slot.resultKey = position.key;
    VisitBookMoves(slot, position, [&slot](const BookRecord& r) {
        // For a repeated move the first record in file order wins, even over a later one with a
        // higher score, since ranking comes afterwards. Stopping when the array is full keeps the
        // next write inside it.
        if (!HasMove(slot, r.move)) slot.results[slot.resultCount++] = r;
        return slot.resultCount < kMaxBookResults;
    });
    count = slot.resultCount;
    RankBookRecords(slot.results, slot.resultCount);
    return slot.results;
}

bool CurrentBookListsMove(const CBoardState& position, MoveCode move)
{
    CBookFile* slot = GetCurrentBook();
    if (slot == nullptr) return false;
    bool found = false;
    VisitBookMoves(*slot, position, [&](const BookRecord& r) {
        // A disabled record counts as listed too.
        found = r.move == move;
        return !found;
    });
    return found;
}

const BookRecord* QueryBookMoves(const CBoardState& position, int& count)
{
    count = 0;
    CBookFile& general = g_bookFiles[kGeneralBookSlot];
    if (g_bookIndexMode == 1) {
        const int sideIndex = position.side == 0 ? kRedBookSlot : kBlackBookSlot;
        CBookFile& side = g_bookFiles[sideIndex];
        g_currentBookIndex = sideIndex;
        const BookRecord* results = CollectBookMoves(side, position, count);
        if (count == 0) {
            g_currentBookIndex = kGeneralBookSlot;
            return CollectBookMoves(general, position, count);
        }
        // Enabled records rank first, so results[0] alone tells whether the side's book has an
        // enabled move.
        if (BookRecordEnabled(results[0])) return results;
        // Every move of the side's book is disabled: the general book answers
        // when it has an enabled move for the position.
        int generalCount = 0;
        // Counted separately: if the general book has no enabled move either, the side's results,
        // count and g_currentBookIndex must still stand.
        const BookRecord* generalResults = CollectBookMoves(general, position, generalCount);
        if (generalCount > 0 && BookRecordEnabled(generalResults[0])) {
            g_currentBookIndex = kGeneralBookSlot;
            count = generalCount;
            return generalResults;
        }
        return results;
    }
    g_currentBookIndex = kGeneralBookSlot;
    return CollectBookMoves(general, position, count);
}

CBookFile* GetCurrentBook() { return GetBookSlot(g_currentBookIndex); }

MoveCode PickBookMove(const CBoardState& position)
{
    // Seeded anew on every call: two picks within one second draw alike.
    BookRandom random(static_cast<std::uint32_t>(std::time(nullptr)));
    return PickBookMove(position, [&random] { return random.Next(); });
}

// Chooses in one pass: each candidate replaces the earlier choice with chance score / total so
// far. With scores 30 and 10, the first is always taken at total 30; at total 40 the second
// replaces it when u * 40 >> 15 is below 10, that is for u below 8192, a quarter of the draws. The
// final chances are 3/4 and 1/4.
MoveCode PickBookMove(const CBoardState& position, const BookDraw& draw)
{
    const CBookFile* slot = GetCurrentBook();
    if (slot == nullptr || slot->resultKey != position.key || slot->resultCount <= 0) return 0;
    MoveCode choice = 0;
    std::int64_t total = 0;
    const int n = std::min(slot->resultCount, kMaxPickCandidates);
    for (int i = 0; i < n; ++i) {
        const BookRecord& r = slot->results[i];
        // The ranking puts such records last, so no later one could qualify.
        if (r.score <= 0 || !BookRecordEnabled(r)) break;
        total += r.score;
        // An empty draw function counts as 0, which makes the last candidate win.
        const std::int64_t u = std::clamp(draw ? draw() : 0, 0, 32767);
        // floor(u / 32768 * total), exact: u * total stays below 2^53.
        if ((u * total) >> 15 < r.score) choice = r.move;
    }
    return choice;
}

// Does not look for an existing record of the move. The new one is filed ahead of those with its
// key, so a query meets it first and drops the older one as a repeat.
BookEditResult AddBookRecord(const CBoardState& position, const BookRecord& record)
{
    CBookFile* slot = EditableBook();
    if (slot == nullptr) return BookEditResult::Failed;
    BookRecord r = record;
    SetBookRecordKey(r, FileKey(*slot, position));
    r.move = FileMove(*slot, record.move);
    return SortedInsert(*slot, r);
}

BookEditResult ModifyBookRecord(const CBoardState& position, const BookRecord& record)
{
    CBookFile* slot = EditableBook();
    if (slot == nullptr) return BookEditResult::Failed;
    BookRecord r = record;
    const std::uint64_t key = FileKey(*slot, position);
    SetBookRecordKey(r, key);
    r.move = FileMove(*slot, record.move);
    if (FindBookRecord(*slot, key) >= slot->recordCount) return SortedInsert(*slot, r);
    const std::int64_t at = FindKeyMove(*slot, key, r.move);
    if (at == -1) return BookEditResult::Unchanged;
    if (at < 0) return BookEditResult::Failed;
    // The key is the one already on disk, so overwriting in place keeps the file sorted.
    return WriteBookRecord(*slot, at, r) ? BookEditResult::Written : BookEditResult::Failed;
}

// Only one record goes; a further record with the same key and move stays in the file and can
// appear in the next query.
BookEditResult DeleteBookRecord(const CBoardState& position, MoveCode move)
{
    CBookFile* slot = EditableBook();
    if (slot == nullptr) return BookEditResult::Failed;
    const std::int64_t at = FindKeyMove(*slot, FileKey(*slot, position), FileMove(*slot, move));
    if (at == -1) return BookEditResult::Unchanged;
    if (at < 0) return BookEditResult::Failed;
    return RewriteBookFile(*slot, 0, nullptr, at) ? BookEditResult::Written : BookEditResult::Failed;
}

BookEditResult EnableAllBookMoves()
{
    CBookFile* slot = EditableBook();
    if (slot == nullptr) return BookEditResult::Failed;
    constexpr std::int64_t kChunk = 4096;
    std::vector<std::uint8_t> buf(kChunk * kBookRecordSize);
    bool changed = false;
    // Works in blocks to bound memory: 10000 records are handled as 4096, 4096 and 1808.
    for (std::int64_t first = 0; first < slot->recordCount; first += kChunk) {
        const std::int64_t n = std::min<std::int64_t>(kChunk, slot->recordCount - first);
        const std::size_t bytes = static_cast<std::size_t>(n * kBookRecordSize);
        const off_t at = static_cast<off_t>(first * kBookRecordSize);
        if (fseeko(slot->file, at, SEEK_SET) != 0 || std::fread(buf.data(), 1, bytes, slot->file) != bytes) {
            // The stream stays open for later queries, so its error and end-of-file flags must not
            // linger.
            std::clearerr(slot->file);
            return BookEditResult::Failed;
        }
        bool dirty = false;
        for (std::int64_t k = 0; k < n; ++k) {
            std::uint8_t& flagsLow = buf[static_cast<std::size_t>(k * kBookRecordSize + 10)];
            if (flagsLow & kBookMoveDisabled) {
                flagsLow = static_cast<std::uint8_t>(flagsLow & ~kBookMoveDisabled);
                dirty = true;
            }
        }
        // Blocks without a disabled record are not written back, so a book with nothing to enable
        // is only read.
        if (!dirty) continue;
        // A stream open for update needs a seek between the read and the write.
        if (fseeko(slot->file, at, SEEK_SET) != 0 || std::fwrite(buf.data(), 1, bytes, slot->file) != bytes ||
            std::fflush(slot->file) != 0) {
            std::clearerr(slot->file);
            return BookEditResult::Failed;
        }
        changed = true;
    }
    return changed ? BookEditResult::Written : BookEditResult::Unchanged;
}
