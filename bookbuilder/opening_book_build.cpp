/*
 * Builds the opening book from a folder tree: BuildOpeningBook walks the tree once to count files
 * and again to turn games into lines, then filters and deduplicates them. Surviving start-position
 * games pass one at a time through CBookEntryMaker, which replays the moves, into
 * CBookAccumulator, which sums the entries in a hash table. The table cannot grow, so its size is
 * computed from the final list of lines before the first entry is added. Sorting and writing
 * follow, and cancellation is polled between the steps. RunFolderBuild wraps the whole run and
 * turns memory exhaustion into a failed outcome.
 */
#include "opening_book_build.h"

#include "code_page.h"
#include "file_replace.h"
#include "mirror.h"
#include "movegen.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <unordered_map>

namespace {

// The start position, loaded once; games copy the part of it before the move
// history (the history is written as moves are made).
const CBoardState& StartBoard()
{
    // A function-local static is initialised on first use, and the language makes that safe when
    // several threads arrive together.
    static const std::unique_ptr<CBoardState> board = [] {
        auto b = std::make_unique<CBoardState>();
        BoardFromFen(*b, StartFen);
        return b;
    }();
    return *board;
}

// Relies on the layout of CBoardState: a field declared after history is not copied and would keep
// its value from the previous game.
void CopyStartBoard(CBoardState& b)
{
    std::memcpy(static_cast<void*>(&b), &StartBoard(), offsetof(CBoardState, history));
}

// The square of two move-text characters as the format computes it, before
// any masking: (c2 * 16 + c1) - 814, so "a0" is 0x33.
int RawSquare(char c1, char c2)
{
    // Worked example: "h2" gives 50 * 16 + 104 - 814 = 90, or 0x5A. The unsigned casts keep bytes
    // above 0x7F from turning negative, but odd characters still give results from -814 to far
    // above 255, so the caller must check the range before indexing.
    return static_cast<unsigned char>(c2) * 16 + static_cast<unsigned char>(c1) - 814;
}

// Checks ownership and board limits only, not whether the piece can move that way.
bool MoveFits(const CBoardState& b, int src, int dst)
{
    // Must come first, since src and dst index the tables below.
    if (src < 0x33 || src > 0xFF || dst < 0x33 || dst > 0xFF) return false;
    // Both ends on the board: a square beside it would give a record no
    // position can play.
    if (!OnBoardTable[src] || !OnBoardTable[dst]) return false;
    // Codes 16..31 shift down to 0 and 32..47 to 1, the same numbering as b.side.
    const int piece = b.squares[src];
    if (!IsPieceCode(piece) || (piece >> 5) != b.side) return false;
    const int target = b.squares[dst];
    if (target == 0) return true;
    return IsPieceCode(target) && (target & 0x0F) != 0 && (target >> 5) != b.side;
}

// The full 16 bytes decide equality, while DigestHash uses just the first eight.
struct Md5Digest {
    std::array<unsigned char, 16> bytes{};
    bool operator==(const Md5Digest& o) const { return bytes == o.bytes; }
};

struct DigestHash {
    std::size_t operator()(const Md5Digest& d) const
    {
        // MD5 output is already evenly spread, so its leading bytes serve as the hash without
        // further mixing. Copying with memcpy avoids an unaligned read.
        std::uint64_t v;
        std::memcpy(&v, d.bytes.data(), sizeof v);
        return static_cast<std::size_t>(v);
    }
};

// MD5 through libcrypto's digest interface, one context for all lines.
class CMd5 {
public:
    CMd5() : m_ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    {
        if (!m_ctx) throw std::bad_alloc();
    }
    Md5Digest Of(std::string_view text)
    {
        Md5Digest d;
        unsigned int size = 0;
        // Initialising again discards the state of the previous digest, which is what lets one
        // context serve many lines.
        if (EVP_DigestInit_ex(m_ctx.get(), EVP_md5(), nullptr) != 1 ||
            EVP_DigestUpdate(m_ctx.get(), text.data(), text.size()) != 1 ||
            EVP_DigestFinal_ex(m_ctx.get(), d.bytes.data(), &size) != 1)
            throw std::bad_alloc(); // libcrypto fails only when it cannot allocate
        return d;
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> m_ctx;
};

// Mixes key and move so that both reach the low bits, the part that the table's mask keeps. The
// right shifts bring high bits down after the multiplications have pushed differences upwards.
std::uint64_t SlotHash(std::uint64_t key, MoveCode move)
{
    std::uint64_t h = key ^ (static_cast<std::uint64_t>(move) * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    return h;
}

// Splits a line at its last blank; false when it has none.
bool SplitGameLine(const std::string& line, std::string_view& moves, std::string_view& result)
{
    const std::size_t blank = line.rfind(' ');
    if (blank == std::string::npos) return false;
    // Cutting a view rather than the string avoids a temporary. Both results point into line,
    // which must outlive them.
    moves = std::string_view(line).substr(0, blank);
    result = std::string_view(line).substr(blank + 1);
    return true;
}

} // namespace

const char kOutOfMemoryText[] = "内存不足，无法完成制作，原有文件保持不变。";

int GameResultValue(std::string_view result)
{
    if (result == "1-0") return 1;
    if (result == "0-1") return -1;
    if (result == "1/2-1/2") return 0;
    // Black's negation turns this into 2. Neither value matches a win, loss or draw in
    // CBookAccumulator::Add, so such a game raises the game count alone.
    return -2;
}

CBookEntryMaker::CBookEntryMaker() : m_real(std::make_unique<CBoardState>()), m_mirror(std::make_unique<CBoardState>())
{
}

CBookEntryMaker::~CBookEntryMaker() = default;

// Plays the game on two boards in step, the second receiving each move mirrored, so its key is
// that of the reflected position. Legality is tested on the real board alone, as the mirror
// follows from it. Entries are appended, so the caller clears the list when it wants one game's
// entries.
void CBookEntryMaker::AddGame(std::string_view moveText, std::string_view resultText, unsigned rounds,
                              std::vector<BookEntry>& entries)
{
    CBoardState& real = *m_real;
    CBoardState& mirror = *m_mirror;
    CopyStartBoard(real);
    CopyStartBoard(mirror);
    m_red.clear();
    m_black.clear();

    const int result = GameResultValue(resultText);
    // Widened before multiplying, so a large rounds value cannot wrap around.
    const std::uint64_t plies = 2ull * rounds;
    std::size_t at = 0;
    // The history limit stops the replay before BoardMakeMove would run out of room to record a
    // move.
    for (std::uint64_t ply = 0; ply < plies && real.moveCount < kMaxHistory; ++ply) {
        if (at >= moveText.size() || moveText[at] == ' ') break;
        std::size_t end = moveText.find(' ', at);
        if (end == std::string_view::npos) end = moveText.size();
        // A token shorter than a move ends the game (its squares would be
        // read from past its end).
        if (end - at < 4) break;
        // Only the first four characters count; anything after them in the token is ignored.
        const char* t = moveText.data() + at;
        const int src = RawSquare(t[0], t[1]);
        const int dst = RawSquare(t[2], t[3]);
        if (!MoveFits(real, src, dst)) break;

        const MoveCode move = MakeMoveCode(src, dst);
        const MoveCode mirrored = MirrorMove(move);
        const bool black = real.side == 1;
        // Example: in a "0-1" game result is -1, so black's moves carry 1 and red's carry -1.
        const auto moverResult = static_cast<std::int16_t>(black ? -result : result);
        std::vector<BookEntry>& list = black ? m_black : m_red;
        // Both entries must be taken before the moves are made, because the keys describe the
        // position the move is chosen in.
        list.push_back({real.key, move, moverResult});
        list.push_back({mirror.key, mirrored, moverResult});
        BoardMakeMove(real, move);
        BoardMakeMove(mirror, mirrored);
        // Steps over one blank. After the last token at equals the text size, which ends the loop.
        at = end < moveText.size() ? end + 1 : end;
    }
    entries.insert(entries.end(), m_red.begin(), m_red.end());
    entries.insert(entries.end(), m_black.begin(), m_black.end());
}

void AddGameToBookEntries(std::string_view moveText, std::string_view resultText, unsigned rounds,
                          std::vector<BookEntry>& entries)
{
    CBookEntryMaker maker;
    maker.AddGame(moveText, resultText, rounds, entries);
}

void FilterGameLines(std::vector<GameLine>& lines, BookKind kind)
{
    if (kind == BookKind::General) return;
    const char* want = kind == BookKind::RedGood ? "1-0" : "0-1";
    // The text is searched as a whole, not just its end. "1/2-1/2" contains neither pattern, so
    // draws drop out of both one-colour books.
    std::erase_if(lines, [&](const GameLine& l) { return l.text.find(want) == std::string::npos; });
}

// Compacts in place: for lines A, A, B the second A is skipped, B moves to index 1 and the list
// shrinks to two.
void RemoveDuplicateGames(std::vector<GameLine>& lines)
{
    CMd5 md5;
    // A multimap, so different lines that share a digest can both be kept.
    std::unordered_multimap<Md5Digest, std::size_t, DigestHash> seen;
    seen.reserve(lines.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Md5Digest d = md5.Of(lines[i].text);
        const auto [from, to] = seen.equal_range(d);
        const bool repeated = std::any_of(from, to, [&](const auto& e) { return lines[e.second] == lines[i]; });
        if (repeated) continue;
        // The test avoids moving a string onto itself, which could lose its text.
        if (kept != i) lines[kept] = std::move(lines[i]);
        // Stores the new index, because the line at i may since have been moved from.
        seen.emplace(d, kept);
        ++kept;
    }
    lines.resize(kept);
}

std::uint64_t BookEntryBound(const std::vector<GameLine>& lines, unsigned rounds)
{
    std::uint64_t bound = 0;
    for (const GameLine& l : lines) {
        if (!l.fromStart) continue;
        // Blanks plus one also counts the result, so the bound is slightly high: "h2e2 h9g7 1-0"
        // counts three tokens and gives 6, while the game yields 4 entries.
        const std::uint64_t tokens = static_cast<std::uint64_t>(std::count(l.text.begin(), l.text.end(), ' ')) + 1;
        bound += 2 * std::min<std::uint64_t>(2ull * rounds, tokens);
    }
    return bound;
}

CBookAccumulator::CBookAccumulator(std::uint64_t maxRecords)
{
    // Slots hold a record index plus one in 32 bits, so larger counts are refused in the same way
    // as a failed allocation.
    if (maxRecords >= std::numeric_limits<std::uint32_t>::max() / 2) throw std::bad_alloc();
    // Doubling keeps the size a power of two, as masking needs, and at least twice the record
    // count, so a probe always meets an empty slot. For 100 records it stops at 256, with mask
    // 255.
    std::uint64_t size = 16;
    while (size < 2 * maxRecords) size *= 2;
    m_slots.assign(size, 0);
    m_mask = size - 1;
    m_capacity = maxRecords;
    m_records.reserve(maxRecords);
}

bool CBookAccumulator::Add(const BookEntry& e)
{
    // Linear probing: start at the hashed slot and step forward, wrapping at the end, until the
    // same key and move or an empty slot turns up.
    std::uint64_t i = SlotHash(e.key, e.move) & m_mask;
    BookRecord* r = nullptr;
    while (m_slots[i] != 0) {
        BookRecord& held = m_records[m_slots[i] - 1];
        if (held.move == e.move && BookRecordKey(held) == e.key) {
            r = &held;
            break;
        }
        i = (i + 1) & m_mask;
    }
    if (r == nullptr) {
        // Tested before anything is changed. Pairs already held can still be counted when the
        // table is full.
        if (m_records.size() >= m_capacity) return false;
        r = &m_records.emplace_back();
        SetBookRecordKey(*r, e.key);
        r->move = e.move;
        // The size after the insertion is the new index plus one, which leaves 0 free to mean
        // empty.
        m_slots[i] = static_cast<std::uint32_t>(m_records.size());
    }
    ++r->games;
    // Example: a win, a draw and a loss give games 3, wins 1, losses 1 and score 2 + 1 - 2 = 1.
    if (e.moverResult == 1) {
        ++r->wins;
        r->score += 2;
    } else if (e.moverResult == -1) {
        ++r->losses;
        r->score -= 2;
    } else if (e.moverResult == 0) {
        r->score += 1;
    }
    return true;
}

std::vector<BookRecord> CBookAccumulator::TakeSorted()
{
    // Swapping with an empty vector releases the table's memory before the sort. The mask stays as
    // it was, so Add must not be called after this.
    std::vector<std::uint32_t>().swap(m_slots);
    std::vector<BookRecord> records = std::move(m_records);
    m_records = {};
    SortBookRecords(records);
    return records;
}

void SortBookRecords(std::vector<BookRecord>& records)
{
    // The accumulator holds one record per key and move, so no two of its records tie and the
    // order is fully determined.
    std::sort(records.begin(), records.end(), [](const BookRecord& a, const BookRecord& b) {
        const std::uint64_t ka = BookRecordKey(a), kb = BookRecordKey(b);
        if (ka != kb) return ka < kb;
        if (a.games != b.games) return a.games > b.games;
        return a.move < b.move;
    });
}

bool WriteOpeningBook(const std::string& path, const std::vector<BookRecord>& records, unsigned minFrequency,
                      std::string* error, IBuildObserver* observer)
{
    BookFileWriter out(path);
    for (const BookRecord& r : records) {
        if (!out.Ok()) break;
        if (r.games >= minFrequency) out.Write(r);
    }
    // The last chance to cancel before the old book is replaced. The cleared error text marks this
    // as a cancellation, not a write failure.
    if (observer != nullptr && observer->CancelRequested()) {
        out.Abandon();
        if (error) error->clear();
        return false;
    }
    return out.Commit(error);
}

std::string WriteFailureText(const std::string& path, const std::string& reason)
{
    return "无法写入" + path + "：" + reason;
}

std::string FolderFailureText(const std::string& folder, const std::string& reason)
{
    return "无法读取棋谱目录" + folder + "：" + reason;
}

std::string CompletionMessage(const BuildOutcome& outcome, const std::string& done)
{
    if (outcome.status == BuildOutcome::Status::Failed) return outcome.error;
    std::string text = done;
    if (!outcome.notice.empty()) text += "\n" + outcome.notice;
    if (!outcome.problems.empty()) {
        text += "\n有" + std::to_string(outcome.problems.size()) + "个文件无法读取，已跳过";
        if (outcome.logWritten) text += "，详见" + outcome.logPath;
    }
    return text;
}

namespace {

// A path as the log shows it: the log is UTF-8, so each part of the path
// that is not UTF-8 (a GBK name from a Chinese collection) is decoded from GBK.
std::string LogPathText(const std::string& path)
{
    if (IsUtf8Text(path)) return path;
    std::string text;
    std::size_t from = 0;
    // Using <= lets the part after the last slash through, even an empty one. Decoding part by
    // part keeps UTF-8 folder names intact beside a GBK name, and splitting is sound because no
    // GBK second byte equals '/'.
    while (from <= path.size()) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(from, slash - from);
        text += IsUtf8Text(part) ? part : ConvertCodePage(part, CP_GBK, CP_UTF8);
        if (slash < path.size()) text += '/';
        from = slash + 1;
    }
    return text;
}

} // namespace

bool WriteScanLog(const std::string& path, const std::string& gameFolder, const std::string& outputPath,
                  const std::vector<ScanProblem>& problems)
{
    std::string text = "棋谱目录：" + LogPathText(gameFolder) + "\n输出文件：" + LogPathText(outputPath) + "\n";
    text += "无法读取的文件：" + std::to_string(problems.size()) + "\n";
    for (const ScanProblem& p : problems) text += LogPathText(p.path) + "\t" + p.reason + "\n";
    return ReplaceFileWith(path, text);
}

BuildOutcome RunFolderBuild(const std::string& gameFolder, const std::string& outputPath, const std::string& logPath,
                            const std::function<BuildOutcome::Status(BuildOutcome& out)>& body)
{
    BuildOutcome out;
    out.logPath = logPath;
    try {
        std::string reason;
        if (!GameFolderReadable(gameFolder, &reason)) {
            out.status = BuildOutcome::Status::Failed;
            out.error = FolderFailureText(gameFolder, reason);
            return out;
        }
        out.status = body(out);
        // A log that cannot be written leaves the build Done; logWritten stays false and the
        // completion message then omits the path.
        if (out.status == BuildOutcome::Status::Done && !logPath.empty())
            out.logWritten = WriteScanLog(logPath, gameFolder, outputPath, out.problems);
    } catch (const std::bad_alloc&) {
        out.status = BuildOutcome::Status::Failed;
        out.error = kOutOfMemoryText;
    }
    return out;
}

BuildOutcome BuildOpeningBook(const OpeningBookSettings& s, IBuildObserver& obs)
{
    using Status = BuildOutcome::Status;
    return RunFolderBuild(s.gameFolder, s.outputPath, s.logPath, [&](BuildOutcome& out) {
        // Count the game files for the progress bar.
        obs.OnPhase(BuildPhase::Collecting);
        // Has no problems list, so an unreadable file or folder is noted once, by the converting
        // walk.
        ScanContext collect;
        collect.observer = &obs;
        std::vector<std::string> files;
        CollectGameFiles(s.gameFolder, collect, files);
        if (collect.cancelled) return Status::Cancelled;
        out.files = files.size();
        files = {};
        // The converting walk also counts files that give no line, so its progress is measured
        // against this same total.
        obs.OnProgressRange(collect.counter);
        obs.OnProgress(0);

        // Every game as one line.
        obs.OnPhase(BuildPhase::Converting);
        ScanContext convert;
        convert.observer = &obs;
        convert.minGameLength = s.minGameLength;
        convert.problems = &out.problems;
        std::vector<GameLine> lines;
        ConvertGameFolder(s.gameFolder, convert, lines);
        if (convert.cancelled) return Status::Cancelled;
        obs.OnStatusText("");

        // Filtering first leaves fewer lines to digest, and equal lines pass or fail together, so
        // the outcome does not depend on the order.
        FilterGameLines(lines, s.kind);
        RemoveDuplicateGames(lines);
        out.games = lines.size();
        if (obs.CancelRequested()) return Status::Cancelled;

        // Entries, summed as they come.
        CBookAccumulator book(BookEntryBound(lines, s.rounds));
        obs.OnProgressRange(static_cast<int>(std::min<std::size_t>(lines.size(), std::numeric_limits<int>::max())));
        obs.OnCaption("状态: 制作开局库");
        obs.OnPhase(BuildPhase::Entries);
        CBookEntryMaker maker;
        std::vector<BookEntry> entries;
        bool pauseShown = false;
        for (std::size_t i = 0; i < lines.size();) {
            // Asked before the pause check, so a paused build can still be cancelled.
            if (obs.CancelRequested()) return Status::Cancelled;
            if (i % 100 == 0) obs.OnProgress(static_cast<int>(i));
            if (obs.PauseRequested()) {
                if (!pauseShown) obs.OnStatusText("状态：暂停");
                pauseShown = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // The index has not advanced yet, so the same line is taken up when the pause
                // ends.
                continue;
            }
            pauseShown = false;
            const GameLine& line = lines[i++];
            std::string_view moves, result;
            // A game from another position is not played on the start board.
            if (!line.fromStart || !SplitGameLine(line.text, moves, result)) continue;
            entries.clear();
            maker.AddGame(moves, result, s.rounds, entries);
            // The answer can be ignored: the table was sized for every entry these lines can give.
            for (const BookEntry& e : entries) book.Add(e);
        }
        lines = {};

        obs.OnPhase(BuildPhase::Writing);
        // The loop reports multiples of 100 only, so with 250 games it stops at 200 and this call
        // fills the bar.
        obs.OnProgress(static_cast<int>(std::min<std::size_t>(out.games, std::numeric_limits<int>::max())));
        std::vector<BookRecord> records = book.TakeSorted();
        if (obs.CancelRequested()) return Status::Cancelled;
        // Asked once and used for both the count and the writing, so out.records agrees with the
        // file.
        const unsigned minFrequency = obs.MinFrequency(s.minFrequency);
        out.records = static_cast<std::size_t>(
            std::count_if(records.begin(), records.end(), [&](const BookRecord& r) { return r.games >= minFrequency; }));
        std::string error;
        if (!WriteOpeningBook(s.outputPath, records, minFrequency, &error, &obs)) {
            // WriteOpeningBook also answers false on cancellation, so that case is separated
            // before an error is reported.
            if (obs.CancelRequested()) return Status::Cancelled;
            out.error = WriteFailureText(s.outputPath, error);
            return Status::Failed;
        }
        return Status::Done;
    });
}
