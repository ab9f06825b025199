/*
 * Stores whole games with an index from 16-bit position keys to game numbers, and reads them back.
 * The file is a header of three 32-bit numbers, the game records end to end, then the index.
 * Loading keeps what it can read of a damaged file and lowers a consistency flag, and it retains
 * the raw bytes so that a deletion can first compare them with the disk. The writer gathers
 * records and index entries as games are added, and sorts the index only when the file image is
 * built.
 */
#include "book_info.h"

#include "code_page.h"
#include "file_bytes.h"
#include "file_replace.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

// bookinfo.bin is loaded whole; a book of 65536 long games stays far below this.
constexpr std::size_t kMaxLoadBytes = std::size_t{1} << 31;

std::uint32_t GetU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

} // namespace

// ---- reader ----

void BookInfoFile::Clear()
{
    m_loaded = false;
    // Starts true and is only lowered by Parse. Both loaders clear first because Parse appends to
    // the game and index lists.
    m_consistent = true;
    m_dataSize = 0;
    m_storedGames = m_storedEntries = m_storedIndexOffset = 0;
    m_games.clear();
    m_index.clear();
    m_data.clear();
}

bool BookInfoFile::Load(const std::string& path)
{
    Clear();
    std::vector<std::uint8_t> bytes;
    if (ReadFileBytes(path, kMaxLoadBytes, bytes) != FileReadStatus::Ok) return false;
    return Parse(std::move(bytes));
}

bool BookInfoFile::LoadBytes(const std::uint8_t* data, std::size_t size)
{
    Clear();
    return Parse(std::vector<std::uint8_t>(data, data + size));
}

// Fails only when the header is incomplete; other damage shows in m_consistent. A record is a
// 4-byte length that counts itself, a result byte, the title with its 0, and 2-byte moves: title
// "AB" with 3 moves takes 4 + 1 + 2 + 1 + 6 = 14 bytes.
bool BookInfoFile::Parse(std::vector<std::uint8_t> bytes)
{
    if (bytes.size() < kBookInfoHeaderBytes) return false;
    m_data = std::move(bytes);
    const std::uint8_t* data = m_data.data();
    const std::size_t size = m_data.size();
    m_dataSize = size;
    m_loaded = true;
    m_storedGames = GetU32(data);
    m_storedEntries = GetU32(data + 4);
    m_storedIndexOffset = GetU32(data + 8);

    const bool indexOffsetFits = m_storedIndexOffset >= kBookInfoHeaderBytes && m_storedIndexOffset <= size;
    if (!indexOffsetFits) m_consistent = false;
    // Records must stay in front of the index when the index offset is usable.
    const std::size_t recordLimit = indexOffsetFits ? m_storedIndexOffset : size;

    // The smallest record is 6 bytes, so a damaged game count cannot force a huge reservation: 600
    // bytes allow for at most 100 games.
    m_games.reserve(std::min<std::size_t>(m_storedGames, recordLimit / 6));
    std::size_t pos = kBookInfoHeaderBytes;
    for (std::uint32_t n = 0; n < m_storedGames; ++n) {
        // pos never passes recordLimit, because each length is checked against the space left
        // before it is added; the unsigned subtraction therefore cannot wrap.
        if (recordLimit - pos < 6) {
            m_consistent = false;
            break;
        }
        const std::uint32_t length = GetU32(data + pos);
        // The length is the only way to the next record, so a bad one ends the walk and the games
        // read so far are kept.
        if (length < 6 || length > recordLimit - pos) {
            m_consistent = false;
            break;
        }
        BookInfoGame g;
        g.offset = pos;
        g.length = length;
        g.result = data[pos + 4];
        const std::uint8_t* title = data + pos + 5;
        const std::uint8_t* end = data + pos + length;
        const std::uint8_t* nul = std::find(title, end, std::uint8_t{0});
        if (nul == end) {
            m_consistent = false; // no terminating 0 inside the record: read as deleted
        } else {
            g.title.assign(reinterpret_cast<const char*>(title), static_cast<std::size_t>(nul - title));
        }
        // A deleted game's title length is lost with its first byte, and with it
        // where its moves begin: it keeps none.
        if (nul != end && !g.title.empty()) {
            const std::size_t moveBytes = static_cast<std::size_t>(end - (nul + 1));
            // An odd byte at the end is flagged and ignored: 7 bytes give 3 moves.
            if (moveBytes % 2) m_consistent = false;
            g.moves.reserve(moveBytes / 2);
            for (const std::uint8_t* p = nul + 1; p + 2 <= end; p += 2) g.moves.push_back(GetU16(p));
        }
        // Deleted games are kept too, so that positions in m_games go on matching the game numbers
        // in the index.
        m_games.push_back(std::move(g));
        pos += length;
    }
    // The walk must end exactly where the index begins; a gap holds bytes that belong to no game.
    if (indexOffsetFits && pos != m_storedIndexOffset) m_consistent = false;

    if (indexOffsetFits) {
        const std::size_t fit = (size - m_storedIndexOffset) / 4;
        const std::size_t count = std::min<std::size_t>(m_storedEntries, fit);
        // Flags both an index shorter than its stated count and bytes left over after it.
        if (count != m_storedEntries || m_storedIndexOffset + 4 * count != size) m_consistent = false;
        m_index.reserve(count);
        const std::uint8_t* p = data + m_storedIndexOffset;
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            const BookInfoIndexEntry e{GetU16(p), GetU16(p + 2)};
            // Dropping entries for games that were not read means FindGames returns only valid
            // positions in m_games.
            if (e.game >= m_games.size()) {
                m_consistent = false;
                continue;
            }
            m_index.push_back(e);
        }
    }
    return true;
}

std::vector<int> BookInfoFile::FindGames(std::uint16_t keyA, std::uint16_t keyB) const
{
    std::vector<int> hits;
    // Gives one hit per matching index entry, so a game can appear more than once. Different
    // positions can share a 16-bit key, so hits are candidates to be checked.
    for (const BookInfoIndexEntry& e : m_index)
        if (e.key16 == keyA || e.key16 == keyB) hits.push_back(e.game);
    return hits;
}

// Deletes by writing 0 over the first title byte, which Parse reads as an empty title. File size,
// offsets and index stay as they are. The loaded copy is not changed, so the deletion shows only
// after another load.
bool BookInfoFile::DeleteGame(const std::string& path, int n) const
{
    if (!m_loaded || n < 0 || static_cast<std::size_t>(n) >= m_games.size()) return false;
    const BookInfoGame& g = m_games[static_cast<std::size_t>(n)];
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(OpenRegularStream(path, true), &std::fclose);
    if (!f) return false;
    // The record on disk must still be the one loaded.
    std::vector<std::uint8_t> onDisk(g.length);
    if (std::fseek(f.get(), static_cast<long>(g.offset), SEEK_SET) != 0) return false;
    if (std::fread(onDisk.data(), 1, onDisk.size(), f.get()) != onDisk.size()) return false;
    if (!std::equal(onDisk.begin(), onDisk.end(), m_data.begin() + static_cast<std::ptrdiff_t>(g.offset)))
        return false;
    // Skips the 4-byte length and the result byte. The seek is also required by the stream between
    // the read above and the write below.
    if (std::fseek(f.get(), static_cast<long>(g.offset + 5), SEEK_SET) != 0) return false;
    if (std::fputc(0, f.get()) == EOF) return false;
    // Flushing here brings a write error into the result; the automatic close would discard it.
    return std::fflush(f.get()) == 0;
}

// ---- writer ----

std::string BookInfoCutTitle(const std::string& title, std::size_t maxBytes)
{
    // A 0 inside the title would end it early on reading and turn the rest into moves, so the text
    // stops at the first one.
    return CutGbkText(title.substr(0, title.find('\0')), maxBytes);
}

BookInfoWriter::AddStatus BookInfoWriter::AddGame(int result, const std::string& title,
                                                  const std::vector<MoveCode>& moves,
                                                  const std::vector<std::uint16_t>& keys16)
{
    if (Full()) return AddStatus::TooManyGames;
    // Each move needs its own key. All the checks come before the first append, so a refused game
    // leaves the writer unchanged.
    if (moves.size() != keys16.size()) return AddStatus::Mismatch;
    const std::string t = BookInfoCutTitle(title);
    // Summed in 64 bits so that the limit test below sees the true size; the file's own length and
    // offset fields hold only 32.
    const std::uint64_t length = 4 + 1 + t.size() + 1 + 2 * std::uint64_t{moves.size()};
    const std::uint64_t indexOffset = kBookInfoHeaderBytes + m_records.size() + length;
    const std::uint64_t fileSize = indexOffset + 4 * (std::uint64_t{m_entries.size()} + moves.size());
    if (fileSize > std::numeric_limits<std::uint32_t>::max()) return AddStatus::TooLarge;

    const std::uint16_t game = static_cast<std::uint16_t>(m_gameCount);
    PutU32(m_records, static_cast<std::uint32_t>(length));
    // A result outside 0 to 2, such as the -1 from BookInfoResultFromLine, is stored as the
    // no-result value.
    m_records.push_back(result >= 0 && result <= 2 ? static_cast<std::uint8_t>(result) : kBookInfoNoResult);
    m_records.insert(m_records.end(), t.begin(), t.end());
    m_records.push_back(0);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        PutU16(m_records, moves[i]);
        m_entries.push_back({keys16[i], game});
    }
    ++m_gameCount;
    return AddStatus::Added;
}

BookInfoWriter::AddStatus BookInfoWriter::AddGame(int result, const std::string& title, const CBoardState& board)
{
    // The clamp keeps the loop inside the history array whatever moveCount holds.
    const int plies = std::clamp(board.moveCount, 0, kMaxHistory);
    std::vector<MoveCode> moves;
    std::vector<std::uint16_t> keys;
    moves.reserve(static_cast<std::size_t>(plies));
    keys.reserve(static_cast<std::size_t>(plies));
    for (int i = 0; i < plies; ++i) {
        const BoardMoveRecord& r = board.history[i];
        moves.push_back(MakeMoveCode(r.src & 0xFF, r.dst & 0xFF));
        // The cast keeps the low 16 bits of the key: 0x51A8BBE74867A310 would be indexed as
        // 0xA310.
        keys.push_back(static_cast<std::uint16_t>(r.savedKey));
    }
    return AddGame(result, title, moves, keys);
}

std::vector<std::uint8_t> BookInfoWriter::Bytes() const
{
    // Sorting a copy leaves the collected entries in order, so more games can be added and the
    // bytes built again.
    std::vector<BookInfoIndexEntry> index = m_entries;
    // Ascending key16. The stable order keeps equal keys in game and ply order,
    // the order the entries were collected in.
    std::stable_sort(index.begin(), index.end(),
                     [](const BookInfoIndexEntry& a, const BookInfoIndexEntry& b) { return a.key16 < b.key16; });
    std::vector<std::uint8_t> out;
    out.reserve(kBookInfoHeaderBytes + m_records.size() + 4 * index.size());
    // Parse reads these in the same order: game count, entry count, index offset.
    PutU32(out, static_cast<std::uint32_t>(m_gameCount));
    PutU32(out, static_cast<std::uint32_t>(index.size()));
    PutU32(out, static_cast<std::uint32_t>(kBookInfoHeaderBytes + m_records.size()));
    out.insert(out.end(), m_records.begin(), m_records.end());
    for (const BookInfoIndexEntry& e : index) {
        PutU16(out, e.key16);
        PutU16(out, e.game);
    }
    return out;
}

bool BookInfoWriter::WriteFile(const std::string& path, std::string* error) const
{
    const std::vector<std::uint8_t> bytes = Bytes();
    return ReplaceFileWith(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

int BookInfoResultFromLine(const std::string& line)
{
    // This search starts at the second character, so a line that begins with 1-0 does not match
    // here; the other two match anywhere.
    if (line.size() > 1 && line.find("1-0", 1) != std::string::npos) return 2;
    if (line.find("1/2-1/2") != std::string::npos) return 1;
    if (line.find("0-1") != std::string::npos) return 0;
    return -1;
}
