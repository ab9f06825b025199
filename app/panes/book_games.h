// The games of bookinfo.bin that pass through a position, as the book pane
// lists them: which games, in which order, how many of them red won, drew and
// lost; and what replaying a listed game or showing it on the small board
// plays. Plain functions over a loaded BookInfoFile, no windows.
#pragma once

#include "book_info.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The result filter's items: all games, red won, draw, black won.
enum BookGamesResultFilter { kBookGamesAll = 0, kBookGamesRedWon = 1, kBookGamesDraw = 2, kBookGamesBlackWon = 3 };

struct BookGamesQuery {
    int resultFilter = kBookGamesAll; // any other value filters nothing
    std::string nameGbk;              // the name filter (GBK), blanks and tabs already removed
    int maxRows = 100;                // most rows listed (the counts cover every match)
};

struct BookGamesList {
    std::vector<int> games;           // game numbers of the rows, in order
    int redWins = 0, draws = 0, blackWins = 0;
    std::size_t hits = 0;             // index entries that named the position or its mirror
};

// The name filter as typed (GBK) without its blanks and tabs.
std::string BookGamesNameFilter(const std::string& typedGbk);

// True when the GBK title holds needle as whole characters: a match starts
// only where a character of the title starts, so the trail byte of one
// character and the lead byte of the next never match a character between
// them. An empty needle is in every title.
bool GbkTitleContains(const std::string& title, const std::string& needle);

// The games through position or its left-right mirror: the games named by
// the index entries of the low 16 bits of either key, each game once, in the
// order of the entry that first names it (a game named by several entries is
// one row and counted once); deleted games and those the filters refuse are
// skipped; each remaining game is replayed from the start position and
// matches when a position before one of its moves has either full key (the
// position after its last move does not count; a move that cannot be made
// ends the replay without a match). Red wins, draws and black wins count
// results 2, 1 and 0; rows go up to min(maxRows, games named).
BookGamesList FindBookGames(const BookInfoFile& file, const CBoardState& position, const BookGamesQuery& query);

// The moves of a game as replayed after a new game: mirrored when there are
// moves and the first differs from firstMove (the first move of the game that
// was on the board, 0 for none).
std::vector<MoveCode> BookGameReplayMoves(std::vector<MoveCode> moves, MoveCode firstMove);

// The game for the small board: the leading legal moves of g played from the
// start position, as stored when a position along them (the start position
// included) has the listed key, mirrored otherwise (also when g has no moves).
std::unique_ptr<CBoardState> BookGameBoard(const BookInfoGame& g, std::uint64_t listedKey);
