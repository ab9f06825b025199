/*
 * Finds the game files of a folder tree and turns each into one text line: start position, moves
 * and result. One recursive walk serves two uses, gathering the paths alone or converting each
 * file as it is met. The scan context goes through the whole recursion and carries the running
 * counter, the cancel flag and the list of problems. Listings are sorted, so an unchanged tree is
 * visited in the same order each time. A file's extension picks its reader, and an empty line
 * means that the file was refused.
 */
#include "game_scan.h"

#include "board.h"
#include "game_header.h"
#include "mxq_file.h"
#include "xqf_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Only A to Z change, whatever the locale; other bytes pass through as they are.
std::string Lowered(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string WithSlash(const std::string& folder)
{
    if (!folder.empty() && folder.back() == '/') return folder;
    return folder + "/";
}

// A context without a problem list is allowed; the note is then dropped.
void Note(ScanContext& ctx, const std::string& path, const std::string& reason)
{
    if (ctx.problems != nullptr) ctx.problems->push_back({path, reason});
}

// The flag latches: once set, the observer is not asked again and every level of the walk sees the
// same answer while it unwinds.
bool Cancelled(ScanContext& ctx)
{
    if (!ctx.cancelled && ctx.observer != nullptr && ctx.observer->CancelRequested()) ctx.cancelled = true;
    return ctx.cancelled;
}

// Copied into a string at once, because a later strerror call may overwrite the library's buffer.
std::string ErrnoText(int err) { return std::strerror(err); }

// The game files and the sub-folders of one folder, each sorted bytewise.
struct FolderListing {
    // Bare names; the walk puts the folder in front.
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// base must end in a slash, since problem paths are made by appending the name to it. False means
// only that the folder could not be opened; odd entries are noted and the listing still succeeds.
bool ListFolder(const std::string& base, ScanContext& ctx, FolderListing& out)
{
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr) {
        Note(ctx, base, "无法打开目录：" + ErrnoText(errno));
        return false;
    }
    // The descriptor belongs to dir and is closed by closedir, so it must not be closed
    // separately.
    const int fd = dirfd(dir);
    // Held back until the end because readdir gives no fixed order; sorting them keeps the problem
    // list repeatable.
    std::vector<ScanProblem> odd; // game-file names that are no readable plain file
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        bool isDir = e->d_type == DT_DIR;
        bool isReg = e->d_type == DT_REG;
        bool isLink = false;
        // Some file systems leave d_type unknown, so whatever is not plainly a folder or a regular
        // file is looked up with a stat.
        if (e->d_type != DT_DIR && e->d_type != DT_REG) {
            struct stat st {};
            // The first look does not follow links, to learn whether the entry is one. An entry
            // that has vanished since readdir is passed over without a note.
            if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISLNK(st.st_mode)) {
                isLink = true;
                // The second look follows the link, so a link to a plain file counts as a game
                // file. A dangling link is reported only when its name has a game extension.
                if (fstatat(fd, e->d_name, &st, 0) != 0) {
                    if (GameFileKindOf(name) != GameFileKind::None) odd.push_back({name, "无法打开：" + ErrnoText(errno)});
                    continue;
                }
            }
            isDir = S_ISDIR(st.st_mode);
            isReg = S_ISREG(st.st_mode);
        }
        if (isDir) {
            // A link to a folder is not followed: it could lead back up the tree.
            if (!isLink) out.folders.push_back(name);
            continue;
        }
        if (GameFileKindOf(name) == GameFileKind::None) continue;
        if (isReg)
            out.files.push_back(name);
        else
            odd.push_back({name, "不是普通文件"});
    }
    closedir(dir);
    std::sort(out.files.begin(), out.files.end());
    std::sort(out.folders.begin(), out.folders.end());
    std::sort(odd.begin(), odd.end(), [](const ScanProblem& a, const ScanProblem& b) { return a.path < b.path; });
    for (const ScanProblem& p : odd) Note(ctx, base + p.path, p.reason);
    return true;
}

// The walk shared by both modes: onFile for each game file of a folder, then
// the sub-folders in turn.
template <typename OnFile>
void Walk(const std::string& folder, ScanContext& ctx, OnFile&& onFile)
{
    // A folder that cannot be listed ends only its own branch; its siblings are still walked.
    // After a cancel, the remaining calls return here at once.
    if (Cancelled(ctx)) return;
    const std::string base = WithSlash(folder);
    FolderListing listing;
    if (!ListFolder(base, ctx, listing)) return;
    for (const std::string& name : listing.files) {
        if (Cancelled(ctx)) return;
        onFile(base + name);
    }
    for (const std::string& name : listing.folders) Walk(base + name, ctx, onFile);
}

const IGameHeaderDefaults& BuilderDefaults()
{
    static const BuilderGameHeaderDefaults defaults;
    return defaults;
}

// What the book builder keeps of a game, whichever reader read it.
struct ReadGame {
    std::string gameText, result, red, black, date, event;

    // A template because the three readers fill different record types with the same field names.
    // The strings are moved out, so the record must not be used for them afterwards. The result is
    // always true, which lets the call follow a reader's success with &&.
    template <typename Record>
    bool Take(Record& r)
    {
        gameText = std::move(r.gameText);
        result = std::move(r.Result);
        red = std::move(r.Red);
        black = std::move(r.Black);
        date = std::move(r.Date);
        event = std::move(r.Event);
        return true;
    }
};

// Why the readers refused a file: it is gone, not a plain file, too large or
// unreadable, or its contents are not a game of its kind.
std::string RefusalReason(const std::string& path, GameFileKind kind)
{
    // The file is examined afresh after the failure, from the outermost cause inwards, so the
    // reason describes its state now.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "无法打开：" + ErrnoText(errno);
    if (!S_ISREG(st.st_mode)) return "不是普通文件";
    const std::size_t limit = kind == GameFileKind::Xqf ? kXqfMaxFileBytes : kMaxPgnFileSize;
    if (static_cast<unsigned long long>(st.st_size) > limit)
        return "文件太大（" + std::to_string(st.st_size) + "字节，最多" + std::to_string(limit) + "字节）";
    // Opening shows whether the file may be read, which stat does not tell. O_NONBLOCK keeps the
    // call from waiting should a FIFO have taken the file's place since the stat.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "无法打开：" + ErrnoText(errno);
    close(fd);
    // Reached only when the file exists, is within the limit and opens, which leaves its contents
    // as the likely cause.
    if (kind == GameFileKind::Xqf) return "不是XQF棋谱";
    return "无法读取";
}

} // namespace

// The dot must come after the last slash: "a.pgn/game" has no kind, while "a/game.PGN" is a PGN
// file.
GameFileKind GameFileKindOf(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return GameFileKind::None;
    const std::string ext = Lowered(name.substr(dot));
    if (ext == ".pgn") return GameFileKind::Pgn;
    if (ext == ".mxq") return GameFileKind::Mxq;
    if (ext == ".xqf") return GameFileKind::Xqf;
    return GameFileKind::None;
}

// With an event, a blank also stands before the closing bracket: "A", "B", "2001" and "Cup" give
// "A vs B(2001 Cup )", without the event "A vs B(2001)". An empty title tells the caller to find
// another.
std::string GameTitle(const std::string& red, const std::string& black, const std::string& date,
                      const std::string& event)
{
    if (red.empty() || black.empty() || date.empty()) return {};
    const std::string datePart = event.empty() ? date : date + " " + event + " ";
    return red + " vs " + black + "(" + datePart + ")";
}

// Both out-parameters may be null and are cleared first, so no text from an earlier file lingers
// in them.
std::string ConvertGameFile(const std::string& path, std::string* title, std::string* reason)
{
    if (title) title->clear();
    if (reason) reason->clear();
    const GameFileKind kind = GameFileKindOf(path);
    const auto refused = [&]() -> std::string {
        if (reason) *reason = kind == GameFileKind::None ? "不是棋谱文件" : RefusalReason(path, kind);
        return {};
    };
    if (kind == GameFileKind::None) return refused();
    // Only plain files are opened: opening a FIFO would wait for a writer.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return refused();

    ReadGame game;
    bool read = false;
    if (kind == GameFileKind::Mxq) {
        CMxqGameInfo info;
        read = ReadMxqFile(info, path, MxqOptions::BookBuilder()) && game.Take(info);
    } else if (kind == GameFileKind::Xqf) {
        auto xqf = std::make_unique<CXqfGame>();
        read = ReadXqfFile(*xqf, path, XqfOptions::BookBuilder()) && game.Take(*xqf);
    }
    // An .mxq file that its own reader refuses gets a second try as PGN text; an .xqf file does
    // not.
    if (!read && (kind == GameFileKind::Pgn || kind == GameFileKind::Mxq)) {
        CGameHeader header;
        ResetGameHeader(header, BuilderDefaults());
        read = ReadPgnFile(header, path, PgnReadOptions::BookBuilder()) && game.Take(header);
    }
    if (!read) return refused();
    if (title) *title = GameTitle(game.red, game.black, game.date, game.event);
    // The joining blank keeps an accepted game from ever being an empty line, which callers take
    // as a refusal.
    return game.gameText + " " + game.result;
}

// Returns whether the game is long enough to keep; out is filled either way. A game from another
// start position keeps its full line and is accepted at any length.
bool MakeGameLine(const std::string& fullLine, std::int64_t minGameLength, GameLine& out)
{
    static const std::size_t startLength = std::strlen(StartFen);
    if (fullLine.compare(0, startLength, StartFen) != 0) {
        out.text = fullLine;
        out.fromStart = false;
        return true;
    }
    const std::size_t moves = fullLine.find("moves ");
    // The 6 skips "moves " itself. The result stays in the text and counts towards its length. For
    // a minimum of 30 the text needs 299 characters: 60 moves of four, with 59 blanks between
    // them.
    out.text = moves == std::string::npos ? std::string() : fullLine.substr(moves + 6);
    out.fromStart = true;
    // 64-bit: ten characters per move pair of the shortest game kept.
    return static_cast<std::int64_t>(out.text.size()) >= 10 * minGameLength - 1;
}

bool GameFolderReadable(const std::string& folder, std::string* reason)
{
    struct stat st {};
    if (folder.empty()) {
        if (reason) *reason = std::strerror(ENOENT);
        return false;
    }
    if (stat(folder.c_str(), &st) != 0) {
        if (reason) *reason = ErrnoText(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (reason) *reason = std::strerror(ENOTDIR);
        return false;
    }
    // stat succeeds on a folder without read permission, so it is opened once to find out.
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        if (reason) *reason = ErrnoText(errno);
        return false;
    }
    closedir(dir);
    return true;
}

// After a cancel the list holds only the files met so far, so the caller must check the context's
// flag.
void CollectGameFiles(const std::string& folder, ScanContext& ctx, std::vector<std::string>& files)
{
    Walk(folder, ctx, [&](const std::string& path) {
        files.push_back(path);
        ++ctx.counter;
    });
}

void ConvertGameFolder(const std::string& folder, ScanContext& ctx, std::vector<GameLine>& lines)
{
    Walk(folder, ctx, [&](const std::string& path) {
        // Counted before the conversion, so refused and short games count too. Progress is
        // reported for kept lines only: when the first two files drop out, the first report is 3.
        ++ctx.counter;
        std::string reason;
        const std::string full = ConvertGameFile(path, nullptr, &reason);
        if (full.empty()) {
            Note(ctx, path, reason);
            return;
        }
        GameLine line;
        // A game that is too short is left out without a note, as it is no problem of the file.
        if (!MakeGameLine(full, ctx.minGameLength, line)) return;
        lines.push_back(std::move(line));
        if (ctx.observer != nullptr) {
            ctx.observer->OnProgress(ctx.counter);
            ctx.observer->OnStatusText(std::to_string(ctx.counter));
        }
    });
}
