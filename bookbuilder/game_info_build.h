// The game-information build: every long enough game of a folder tree, with
// a short title and its result, and the index from positions to games, in
// one bookinfo.bin (book_info.h) that the main program's book-games pane
// reads.
#pragma once

#include "board.h"
#include "build_observer.h"
#include "opening_book_build.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GameInfoBookSettings {
    std::string gameFolder;
    std::string outputPath;
    std::string logPath; // the list of unreadable files; empty: none written
    unsigned minGameLength = 30; // a game is kept when it has more than twice as many plies
};

// The title of a game whose file names no players: "特殊对局-" and the file's
// name without its folder and extension, in GBK (characters GBK lacks become "?").
std::string FallbackGameTitle(const std::string& path);

// Plays a full line ("<fen> moves ... <result>") on board, as the book
// pane replays it: pseudo-legal moves, kings not required, at most 2047 plies;
// the first text that is no move of the side to move ends the game.
void LoadGameLine(CBoardState& board, const std::string& line);

// The completion text of a game-information build that took ms milliseconds.
std::string GameInfoDoneText(std::int64_t ms);

BuildOutcome BuildGameInfoBook(const GameInfoBookSettings& settings, IBuildObserver& observer);
