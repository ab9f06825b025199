// The game folder: a depth-first walk that lists the game files (".pgn",
// ".mxq", ".xqf", any case) and turns each into one line of moves.
//
// Within a folder the game files come first, then its sub-folders, each in
// bytewise order of their names, so a folder always gives the same order.
// Only regular files are read (a FIFO would block the open); symbolic links
// to folders are not followed (they could make loops). Files that no reader
// accepts and folders that cannot be listed are skipped and noted.
#pragma once

#include "build_observer.h"

#include <cstdint>
#include <string>
#include <vector>

// Something the walk or a reader could not read, with the reason (UTF-8).
struct ScanProblem {
    std::string path;
    std::string reason;
};

// One game line of the book build. A game from the standard start position
// keeps only its moves and its result ("h2e2 h9g7 ... 1-0"); a game from any
// other position keeps the whole line ("<fen> moves ... <result>").
struct GameLine {
    std::string text;
    bool fromStart = true;

    bool operator==(const GameLine& o) const { return fromStart == o.fromStart && text == o.text; }
};

enum class GameFileKind { None, Pgn, Mxq, Xqf };

// The reader a file name asks for, by its extension (from the last "."),
// compared without case.
GameFileKind GameFileKindOf(const std::string& name);

// Reads one game file with the book builder's readers (MXQ, and PGN when the
// MXQ reader refuses the file; XQF; PGN) and returns the game text, a blank
// and the result text; empty when no reader accepts the file. With title
// given, the title "<red> vs <black>(<date part>)" is set when red, black and
// date are all known, else it is emptied. With reason given, it gets why an
// empty result was returned.
std::string ConvertGameFile(const std::string& path, std::string* title = nullptr, std::string* reason = nullptr);

// The title rule on its own: "%s vs %s(%s)" with the date, or with "<date>
// <event> " when there is an event; empty unless red, black and date are set.
std::string GameTitle(const std::string& red, const std::string& black, const std::string& date,
                      const std::string& event);

// The settings and the running state of one walk.
struct ScanContext {
    std::int64_t minGameLength = 30; // moves per side; shorter standard-start games are dropped
    IBuildObserver* observer = nullptr;
    std::vector<ScanProblem>* problems = nullptr; // where unreadable files and folders are noted
    int counter = 0;                              // files seen (collect mode: listed)
    bool cancelled = false;                       // set when the observer asked to stop
};

// Collect mode: appends the path of every game file of the tree to files.
void CollectGameFiles(const std::string& folder, ScanContext& ctx, std::vector<std::string>& files);

// Convert mode: reads every game file of the tree and appends its line to
// lines (counting every file, also one that gives no line): progress and
// status after each line kept.
void ConvertGameFolder(const std::string& folder, ScanContext& ctx, std::vector<GameLine>& lines);

// A full line (ConvertGameFile's answer) as the book build keeps it: a
// standard-start game cut to the text after "moves " and dropped (false) when
// shorter than 10 * minGameLength - 1 characters; any other game whole.
bool MakeGameLine(const std::string& fullLine, std::int64_t minGameLength, GameLine& out);

// Whether the folder can be listed; otherwise reason gets why.
bool GameFolderReadable(const std::string& folder, std::string* reason);
