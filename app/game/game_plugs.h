// What the game controller calls in parts of the program that plug in later:
// the book-games pane, the score chart, the peer program and the board link.
// Each part sets its entries once (e.g. when the frame creates it); an entry
// left empty does nothing (or answers false).
#pragma once

#include "board.h"

#include <functional>
#include <string>

struct GamePlugs {
    // The book-games pane: fill it for the game on the board.
    std::function<void(const CBoardState& game)> fillBookGames;
    // The record pane's score chart: repaint.
    std::function<void()> invalidateScoreChart;
    // The peer program: a computer move, and an engine line (the notation's
    // own bytes: GBK or Big5 Chinese, or coordinates).
    std::function<void(MoveCode move)> sendMoveToPeer;
    std::function<void(const std::string& line)> sendLineToPeer;
    // The board link: active, watching only, and the engine's move for the other client.
    std::function<bool()> linkActive;
    std::function<bool()> linkWatchOnly;
    std::function<void(MoveCode move)> sendLinkMove;
};
GamePlugs& GameControllerPlugs();

// Shorthands of the controller.
bool LinkActive();
void FillBookGames(const CBoardState& game);
void InvalidateScoreChart();
