// Folders of generated games for the book builder's tests and benchmark:
// random legal games that branch out of a small opening tree made from the
// seed (so positions repeat across games), with results and GBK player
// names, written as PGN with Chinese moves or coordinates, XQF plain and
// encoded, and MXQ, spread over sub-folders. The same options always give the
// same files.
#pragma once

#include "board.h"

#include <cstdint>
#include <string>
#include <vector>

struct GameFolderOptions {
    std::string out;           // the folder to fill (made when missing)
    int games = 100;           // games to write
    std::uint32_t seed = 1;
    int duplicates = 0;        // further files repeating earlier games
    int broken = 0;            // further files that no reader accepts
    int gamesPerFolder = 500;  // files per sub-folder
    int minPlies = 60;
    int maxPlies = 300;
    int treeDepth = 8;         // plies of the opening tree
};

enum class GeneratedFormat { ChinesePgn, CoordinatePgn, PlainXqf, EncodedXqf, Mxq, Broken };

// What one written file holds.
struct GeneratedGame {
    std::string path;
    GeneratedFormat format = GeneratedFormat::ChinesePgn;
    std::vector<MoveCode> moves; // from the start position
    std::string result;          // "1-0", "0-1", "1/2-1/2" or "*"
    std::string red, black, date, event; // GBK; empty when the file has none
};

// Writes the folder; false with the reason in error when a file could not be
// written. games (when given) gets every file written, in writing order.
bool GenerateGameFolder(const GameFolderOptions& options, std::vector<GeneratedGame>* games = nullptr,
                        std::string* error = nullptr);

// One random game as the generator plays it: legal moves from the start
// position, at most maxPlies of them.
std::vector<MoveCode> RandomGame(std::uint32_t seed, int minPlies, int maxPlies);
