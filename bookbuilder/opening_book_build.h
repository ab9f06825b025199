// The opening-book build: the games of a folder tree become the records of a
// book file (book_file.h) that the main program reads directly.
//
// Steps: the folder is read into game lines (game_scan.h); the games of the
// chosen colour are kept; repeated games go; the first rounds of every game
// give an entry for the position before each move and one for its left-right
// mirror; entries are summed per position and move; records seen in at least
// the least number of games are written, sorted by the unsigned key, through
// a temporary file renamed over the book only when it is complete.
#pragma once

#include "board.h"
#include "book_file.h"
#include "build_observer.h"
#include "game_scan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class BookKind {
    General,   // every game
    RedGood,   // games red won ("1-0" in the line)
    BlackGood, // games black won ("0-1" in the line)
};

// One move of one game, for the position before it.
struct BookEntry {
    std::uint64_t key;        // CBoardState::key of the position before the move
    MoveCode move;
    std::int16_t moverResult; // from the mover's side: 1 won, 0 draw, -1 lost, 2 or -2 unknown
};

// True for a square value that holds a piece number 16..47.
inline bool IsPieceCode(int value) { return (value & 0x30) != 0; }

// The result text as a number from red's side: "1-0" 1, "0-1" -1,
// "1/2-1/2" 0, any other text -2.
int GameResultValue(std::string_view result);

// Appends the entries of one game: for each of the first 2 * rounds plies,
// the entry of the real position and of its mirror (red moves first, then
// black moves, each real then mirror). moveText holds blank-separated
// four-character moves from the start position; the game ends at a token
// shorter than four characters, at a blank where a move should be, or at a
// move whose squares are off the board or whose source is not a piece of the
// side to move or whose destination holds a king or a piece of its own side.
void AddGameToBookEntries(std::string_view moveText, std::string_view resultText, unsigned rounds,
                          std::vector<BookEntry>& entries);

// The same for many games, keeping its two boards between them.
class CBookEntryMaker {
public:
    CBookEntryMaker();
    ~CBookEntryMaker();
    CBookEntryMaker(const CBookEntryMaker&) = delete;
    CBookEntryMaker& operator=(const CBookEntryMaker&) = delete;
    void AddGame(std::string_view moveText, std::string_view resultText, unsigned rounds,
                 std::vector<BookEntry>& entries);

private:
    std::unique_ptr<CBoardState> m_real, m_mirror;
    std::vector<BookEntry> m_red, m_black;
};

// The colour filter: the red-good book keeps the lines holding "1-0", the
// black-good book those holding "0-1"; the general book keeps all.
void FilterGameLines(std::vector<GameLine>& lines, BookKind kind);

// Keeps the first of every group of equal lines, in their order. Lines are
// found equal through their MD5 digests and then compared byte for byte.
void RemoveDuplicateGames(std::vector<GameLine>& lines);

// The most entries the lines can give with the number of rounds: two per ply
// of the first 2 * rounds plies of every game from the start position.
std::uint64_t BookEntryBound(const std::vector<GameLine>& lines, unsigned rounds);

// Sums entries per (key, move) in one hash table sized once for at most
// maxRecords records.
class CBookAccumulator {
public:
    explicit CBookAccumulator(std::uint64_t maxRecords); // throws std::bad_alloc
    // Counts the entry: games + 1; a win adds a win and 2 to the score, a
    // loss a loss and -2, a draw 1; any other result nothing more. False (and
    // nothing counted) once maxRecords different records are held.
    bool Add(const BookEntry& entry);
    std::size_t Size() const { return m_records.size(); }
    // The records, sorted as the book is written (SortBookRecords).
    std::vector<BookRecord> TakeSorted();

private:
    std::vector<BookRecord> m_records;
    std::vector<std::uint32_t> m_slots; // 0 empty, else record index + 1
    std::uint64_t m_mask = 0;
    std::uint64_t m_capacity = 0;
};

// Ascending unsigned key; within a key more games first, then the smaller
// move. (The main program reads a book only when the first record of the
// start position is a legal move, so the most played move goes first.)
void SortBookRecords(std::vector<BookRecord>& records);

// Writes the records with games >= minFrequency to path, whole or not at all.
// False with the reason in error when the book could not be written (the old
// file is then untouched) or when cancel answers true before it is put in place.
bool WriteOpeningBook(const std::string& path, const std::vector<BookRecord>& records, unsigned minFrequency,
                      std::string* error, IBuildObserver* observer = nullptr);

struct OpeningBookSettings {
    std::string gameFolder;
    std::string outputPath;
    std::string logPath; // the list of unreadable files; empty: none written
    unsigned rounds = 20;
    unsigned minGameLength = 30;
    unsigned minFrequency = 2;
    BookKind kind = BookKind::General;
};

struct BuildOutcome {
    enum class Status { Done, Cancelled, Failed };
    Status status = Status::Done;
    std::string error;                 // Failed: what to tell the user (UTF-8)
    std::vector<ScanProblem> problems; // files and folders that could not be read
    bool logWritten = false;
    std::string logPath;
    std::size_t files = 0;   // game files found
    std::size_t games = 0;   // games used (opening book: lines after the filters; game-information book: games kept)
    std::size_t records = 0; // records or games written
    std::string notice;      // anything else to add to the completion message
};

BuildOutcome BuildOpeningBook(const OpeningBookSettings& settings, IBuildObserver& observer);

// The frame both builds share: a game folder that cannot be listed is an
// error before anything starts, running out of memory is an error, and after
// a completed build the list of skipped files goes to logPath (when set).
// body fills the outcome and answers its status (with the error set when it
// answers Failed).
BuildOutcome RunFolderBuild(const std::string& gameFolder, const std::string& outputPath, const std::string& logPath,
                            const std::function<BuildOutcome::Status(BuildOutcome& out)>& body);

// The message that ends a build (UTF-8): "制作完成。" and, when files were
// skipped, where they are listed; the failure text for a failed build.
std::string CompletionMessage(const BuildOutcome& outcome, const std::string& done = "制作完成。");

// The texts of the outcome's messages.
std::string WriteFailureText(const std::string& path, const std::string& reason);
std::string FolderFailureText(const std::string& folder, const std::string& reason);
extern const char kOutOfMemoryText[];

// The list of skipped files written beside the output after each build
// (replacing the previous one). False when it could not be written.
bool WriteScanLog(const std::string& path, const std::string& gameFolder, const std::string& outputPath,
                  const std::vector<ScanProblem>& problems);
