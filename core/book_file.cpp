/*
 * Reads, searches, edits and creates opening books, which are arrays of fixed-size records sorted
 * by position key. Opening a slot counts the records, then looks up the start position to settle
 * the key scheme, and closes the file again when neither scheme fits. Lookups are binary searches
 * that seek and read one record per step, so they depend on the file staying sorted. Replacing a
 * record happens in place, while inserting or deleting streams the whole book through a temporary
 * file and reopens the slot.
 */
#include "book_file.h"

#include "book_trace.h"
#include "file_bytes.h"
#include "movegen.h"
#include "zobrist.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

CBookFile g_bookFiles[kBookSlotCount];
int g_currentBookIndex = -1;
int g_bookIndexMode = 0;

namespace {

// The low four bits are the column and the high four the row: 0x33 is the first board point and
// 0xCB the last. Index 0 is off the board, which frees 0 to mean no square in the tables below.
constexpr bool OnBoard(int sq)
{
    const int x = sq & 15, y = sq >> 4;
    return x >= 3 && x <= 11 && y >= 3 && y <= 12;
}

constexpr std::array<std::uint8_t, 256> MakeRotateTable()
{
    std::array<std::uint8_t, 256> t{};
    // 254 is 0xFE, so the subtraction turns column x into 14 - x and row y into 15 - y without a
    // borrow: 0x33 becomes 0xCB.
    for (int sq = 0; sq < 256; ++sq) t[sq] = OnBoard(sq) ? static_cast<std::uint8_t>(254 - sq) : 0;
    return t;
}

constexpr std::array<std::uint8_t, 256> MakeMirrorTable()
{
    std::array<std::uint8_t, 256> t{};
    // The row bits stay and only the column flips: 0x33 becomes 0x3B, and column 7 maps to itself.
    for (int sq = 0; sq < 256; ++sq)
        t[sq] = OnBoard(sq) ? static_cast<std::uint8_t>((sq & 0xF0) | (14 - (sq & 15))) : 0;
    return t;
}

void PutU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t GetU32(const std::uint8_t* p)
{
    // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more would
    // not fit a signed int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool Contains(const CMoveList& list, MoveCode m)
{
    for (int i = 0; i < list.count; ++i)
        if (list.moves[i] == m) return true;
    return false;
}

// The first record of key, when there is one.
bool FirstRecordOf(CBookFile& slot, std::uint64_t key, BookRecord& out)
{
    // A missing key comes back as recordCount, so the range test on the next line is what tells a
    // hit from a miss.
    const std::int32_t i = FindBookRecord(slot, key);
    return i >= 0 && i < slot.recordCount && ReadBookRecord(slot, i, out);
}

// The start position's records decide the key scheme: 0 or 1, -1 when neither fits.
int RecogniseScheme(CBookFile& slot)
{
    // Kept on the heap because the move history alone takes about 80 KB.
    auto start = std::make_unique<CBoardState>();
    BoardFromFen(*start, StartFen);
    CMoveList legal;
    GenerateLegalMoves(legal, *start);

    BookRecord r;
    // A key match is not enough: the stored move must also be legal in the start position, so a
    // chance hit does not select the scheme.
    if (FirstRecordOf(slot, start->key, r) && Contains(legal, r.move)) return 0;

    const AltKeyPair alt = AltBookKeys(*start);
    if (FirstRecordOf(slot, alt.key, r) && Contains(legal, MapBookMove(r.move))) return 1;
    if (FirstRecordOf(slot, alt.mirrorKey, r) && Contains(legal, MapBookMove(MirrorBookMove(r.move)))) return 1;
    return -1;
}

} // namespace

const std::array<std::uint8_t, 256> RotateSquareTable = MakeRotateTable();
const std::array<std::uint8_t, 256> MirrorSquareTable = MakeMirrorTable();

void EncodeBookRecord(const BookRecord& r, std::uint8_t out[kBookRecordSize])
{
    PutU32(out + 0, r.keyLo);
    PutU32(out + 4, r.keyHi);
    out[8] = static_cast<std::uint8_t>(r.move);
    out[9] = static_cast<std::uint8_t>(r.move >> 8);
    out[10] = static_cast<std::uint8_t>(r.flags);
    out[11] = static_cast<std::uint8_t>(r.flags >> 8);
    PutU32(out + 12, r.games);
    // Signed fields are stored as their 32-bit pattern, -1 as four 0xFF bytes, and
    // DecodeBookRecord casts them back.
    PutU32(out + 16, static_cast<std::uint32_t>(r.wins));
    PutU32(out + 20, static_cast<std::uint32_t>(r.losses));
    PutU32(out + 24, static_cast<std::uint32_t>(r.score));
}

BookRecord DecodeBookRecord(const std::uint8_t in[kBookRecordSize])
{
    BookRecord r;
    r.keyLo = GetU32(in + 0);
    r.keyHi = GetU32(in + 4);
    r.move = static_cast<std::uint16_t>(in[8] | in[9] << 8);
    r.flags = static_cast<std::uint16_t>(in[10] | in[11] << 8);
    r.games = GetU32(in + 12);
    r.wins = static_cast<std::int32_t>(GetU32(in + 16));
    r.losses = static_cast<std::int32_t>(GetU32(in + 20));
    r.score = static_cast<std::int32_t>(GetU32(in + 24));
    return r;
}

void BookFileWriter::Write(const BookRecord& r)
{
    std::uint8_t raw[kBookRecordSize];
    EncodeBookRecord(r, raw);
    WriteBytes(raw, sizeof raw);
}

bool WriteBookFile(const std::string& path, const BookRecord* records, std::size_t count)
{
    BookFileWriter out(path);
    for (std::size_t i = 0; i < count && out.Ok(); ++i) out.Write(records[i]);
    return out.Commit();
}

bool WriteBookFile(const std::string& path, const std::vector<BookRecord>& records)
{
    return WriteBookFile(path, records.data(), records.size());
}

CBookFile::~CBookFile()
{
    if (file != nullptr) std::fclose(file);
    file = nullptr;
}

void ResetBookFile(CBookFile& slot)
{
    if (slot.file != nullptr) std::fclose(slot.file);
    // A zero count retires the cached results; the entries and resultKey themselves are left as
    // they were.
    slot.resultCount = 0;
    slot.scheme = 0;
    slot.file = nullptr;
    slot.recordCount = 0;
    slot.path.clear();
}

CBookFile* GetBookSlot(int i) { return i >= 0 && i < kBookSlotCount ? &g_bookFiles[i] : nullptr; }

bool OpenBookFile(CBookFile& slot, const std::string& path)
{
    if (slot.file != nullptr) {
        std::fclose(slot.file);
        slot.file = nullptr;
    }
    slot.path = path;
    // Stays -1 when the stream cannot be opened; the later failures go through ResetBookFile and
    // leave 0.
    slot.recordCount = -1;

    // Read and written in place; the descriptor is not passed on to child
    // processes, and anything but a regular file is no book.
    std::FILE* f = OpenRegularStream(path, true);
    if (f == nullptr) return false;
    slot.file = f;

    std::int64_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
    // The division ignores a partial record at the end: 60 bytes count as 2 records. A failed seek
    // leaves size at -1 and so counts as an empty book.
    const std::int64_t count = size > 0 ? size / kBookRecordSize : 0;
    if (count <= 0 || count > INT32_MAX) {
        ResetBookFile(slot);
        return false;
    }
    // Must be set before the scheme is recognised, since ReadBookRecord refuses any index not
    // below recordCount.
    slot.recordCount = static_cast<std::int32_t>(count);

    const int scheme = RecogniseScheme(slot);
    if (scheme < 0) {
        ResetBookFile(slot);
        return false;
    }
    slot.scheme = static_cast<std::uint8_t>(scheme);
    CacheBookFile(slot, size);
    return true;
}

void OpenBooks(const std::string& folder)
{
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    OpenBookFile(g_bookFiles[kRedBookSlot], dir + "rbook.bin");
    OpenBookFile(g_bookFiles[kBlackBookSlot], dir + "bbook.bin");
    OpenBookFile(g_bookFiles[kGeneralBookSlot], dir + "nbook.bin");
}

void CloseBooks()
{
    for (CBookFile& slot : g_bookFiles)
        if (slot.file != nullptr) ResetBookFile(slot);
}

bool ReadBookRecord(CBookFile& slot, std::int64_t n, BookRecord& out)
{
    std::uint8_t raw[kBookRecordSize];
    // The index is 64-bit, so the byte offset does not overflow in large books: record 100000000
    // starts at byte 2800000000.
    if (slot.file == nullptr || n < 0 || n >= slot.recordCount ||
        fseeko(slot.file, static_cast<off_t>(n * kBookRecordSize), SEEK_SET) != 0 ||
        std::fread(raw, 1, sizeof raw, slot.file) != sizeof raw) {
        out = BookRecord{};
        return false;
    }
    out = DecodeBookRecord(raw);
    return true;
}

bool WriteBookRecord(CBookFile& slot, std::int64_t n, const BookRecord& r)
{
    if (slot.file == nullptr || n < 0 || n >= slot.recordCount) return false;
    std::uint8_t raw[kBookRecordSize];
    EncodeBookRecord(r, raw);
    // A stream open for update needs a seek between a read and a write, and a
    // flush before the next read.
    return fseeko(slot.file, static_cast<off_t>(n * kBookRecordSize), SEEK_SET) == 0 &&
           std::fwrite(raw, 1, sizeof raw, slot.file) == sizeof raw && std::fflush(slot.file) == 0;
}

std::int32_t FindBookRecord(CBookFile& slot, std::uint64_t key)
{
    if (slot.file == nullptr || slot.recordCount <= 0) return slot.recordCount;
    std::int64_t lo = 0, hi = slot.recordCount - 1;
    BookRecord r;
    // An equal key moves hi down to mid, so the search ends on the first record of a run. With
    // keys 5, 9, 9, 12 and key 9, mid 1 gives hi 1, mid 0 gives lo 1, and the answer is 1.
    while (lo < hi) {
        const std::int64_t mid = (lo + hi) / 2;
        if (!ReadBookRecord(slot, mid, r)) return slot.recordCount;
        if (key > BookRecordKey(r))
            lo = mid + 1;
        else
            hi = mid;
    }
    // The loop ends on one candidate it may not have compared, such as the last record when key is
    // above them all, so equality is checked here.
    if (ReadBookRecord(slot, lo, r) && BookRecordKey(r) == key) return static_cast<std::int32_t>(lo);
    return slot.recordCount;
}

std::int32_t BookLowerBound(CBookFile& slot, std::uint64_t key)
{
    if (slot.file == nullptr || slot.recordCount <= 0) return 0;
    // Here hi starts one past the end, so a key above every record yields recordCount, the append
    // position. A failed read gives -1, distinct from position 0.
    std::int64_t lo = 0, hi = slot.recordCount;
    BookRecord r;
    while (lo < hi) {
        const std::int64_t mid = (lo + hi) / 2;
        if (!ReadBookRecord(slot, mid, r)) return -1;
        if (BookRecordKey(r) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return static_cast<std::int32_t>(lo);
}

void CacheBookFile(CBookFile& slot, std::int64_t size)
{
    CTickLogger trace("readtocache", 0);
    if (slot.file == nullptr || size <= 0 || fseeko(slot.file, 0, SEEK_SET) != 0) return;
    // The bytes read are thrown away; the buffer holds at most 1 MB however large the book is.
    std::vector<char> scratch(static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 20)));
    std::int64_t left = size;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, scratch.size()));
        const std::size_t got = std::fread(scratch.data(), 1, want, slot.file);
        if (got == 0) break;
        left -= static_cast<std::int64_t>(got);
    }
    // A read that stopped short leaves the end-of-file or error flag set on the stream that later
    // lookups share.
    std::clearerr(slot.file);
}

bool RewriteBookFile(CBookFile& slot, std::int64_t insertAt, const BookRecord* inserted, std::int64_t deleteAt)
{
    if (slot.file == nullptr || slot.recordCount < 0) return false;
    const std::string path = slot.path;
    const std::int64_t count = slot.recordCount;
    {
        // The inner block ends the writer's life before the slot is reopened. The early returns
        // inside it leave the old book open and unchanged.
        BookFileWriter out(path);
        if (!out.Ok() || fseeko(slot.file, 0, SEEK_SET) != 0) return false;
        constexpr std::int64_t kChunk = 4096;
        std::vector<std::uint8_t> buf(kChunk * kBookRecordSize);
        std::int64_t i = 0;
        while (i < count && out.Ok()) {
            const std::int64_t n = std::min(kChunk, count - i);
            if (std::fread(buf.data(), kBookRecordSize, static_cast<std::size_t>(n), slot.file) !=
                static_cast<std::size_t>(n)) {
                std::clearerr(slot.file);
                return false;
            }
            for (std::int64_t k = 0; k < n; ++k, ++i) {
                // Both positions count records of the old book, so one pass can move a record: A B
                // C with X inserted at 1 and 2 deleted becomes A X B. Equal positions replace the
                // record.
                if (inserted != nullptr && i == insertAt) out.Write(*inserted);
                if (i != deleteAt) out.WriteBytes(buf.data() + k * kBookRecordSize, kBookRecordSize);
            }
        }
        if (inserted != nullptr && insertAt >= count) out.Write(*inserted);
        // The old stream is closed before the rename, since it would go on reading the replaced
        // file's contents.
        std::fclose(slot.file);
        slot.file = nullptr;
        if (!out.Commit()) {
            OpenBookFile(slot, path); // the book as it was
            return false;
        }
    }
    // The return value reports the replacement only; a caller that goes on using the slot must
    // check whether it is still open.
    OpenBookFile(slot, path);
    return true;
}

std::uint64_t AltSideKey(int side) { return side == 0 ? AltSideKeyValue : 0; }

AltKeyPair AltBookKeys(const std::int32_t pieceSquare[48], int side)
{
    AltKeyPair k{0, 0};
    for (int p = 16; p < 48; ++p) {
        const std::int32_t sq = pieceSquare[p];
        // A slot with no board square adds nothing to either key; the range test also keeps the
        // table index valid.
        const int r = sq > 0 && sq < 256 ? RotateSquareTable[sq] : 0;
        if (r == 0) continue;
        const int t = PieceTypeTable[p];
        k.key ^= AltZobristTable[t][r];
        // Mirrors the square already rotated: 0x33 rotates to 0xCB, which mirrors to 0xC3.
        const int m = MirrorSquareTable[r];
        if (m != 0) k.mirrorKey ^= AltZobristTable[t][m];
    }
    k.key ^= AltSideKey(side);
    // Mirroring does not change who is to move, so both keys take the same side term.
    k.mirrorKey ^= AltSideKey(side);
    return k;
}

MoveCode MapBookMove(MoveCode m)
{
    // Move 0x3343 becomes 0xCBBB. An off-board square maps to 0, so move 0 stays 0.
    return MakeMoveCode(RotateSquareTable[MoveSrc(m)], RotateSquareTable[MoveDst(m)]);
}

MoveCode MirrorBookMove(MoveCode m)
{
    return MakeMoveCode(MirrorSquareTable[MoveSrc(m)], MirrorSquareTable[MoveDst(m)]);
}
