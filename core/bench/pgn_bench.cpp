// pgn_bench [GAMES] [ROUNDS]: reads generated PGN games of 100-300 plies
// (Chinese moves in GBK with analysis comments, as the program saves them,
// and coordinate moves) and prints the games read per second by the main
// program's reader and the book builder's, and with the game text loaded.
#include "board.h"
#include "game_header.h"
#include "movegen.h"
#include "notation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Plays random legal moves from the start position and writes each finished game as PGN text. The
// random numbers are used for lengths and moves alone, never for the notation, so two calls with
// the same count give the same games in either form.
std::vector<std::string> MakeGames(int count, bool chinese)
{
    std::mt19937 rng(12345);
    auto board = std::make_unique<CBoardState>();
    auto start = std::make_unique<CBoardState>();
    BoardFromFen(*start, StartFen);
    std::vector<std::string> out;
    CGameHeader h;
    h.Event = "\xC8\xAB\xB9\xFA\xCF\xF3\xC6\xE5"; // 全国象棋
    h.Result = "1-0";
    while (static_cast<int>(out.size()) < count) {
        // The remainder runs from 0 to 200, so a game has 100 to 300 plies.
        const int plies = 100 + static_cast<int>(rng() % 201);
        BoardFromFen(*board, StartFen);
        std::vector<MoveCode> moves;
        CMoveList list;
        while (static_cast<int>(moves.size()) < plies) {
            GenerateLegalMoves(list, *board);
            if (list.count == 0) break;
            moves.push_back(list.moves[rng() % list.count]);
            BoardMakeMove(*board, moves.back());
        }
        // A game that ran out of legal moves too early is dropped, and the outer loop goes on with
        // fresh random numbers until count games are complete.
        if (static_cast<int>(moves.size()) < plies) continue;
        std::string text = FormatPgnHeader(h, StartFen) + "\r\n";
        std::vector<std::string> texts;
        if (chinese) {
            // The text is made from the start position because board already stands at the end of
            // the game.
            MoveListToText(*start, moves.data(), plies, &texts, true);
        } else {
            for (MoveCode m : moves) {
                std::string t = MoveToIccs(m);
                // Puts a dash between the two squares: h2e2 becomes h2-e2.
                texts.push_back(t.insert(2, 1, '-'));
            }
        }
        // Only even plies carry a move number: ply 0 gets "1.", ply 1 none, ply 2 "2.".
        for (int i = 0; i < plies; ++i)
            text += (i % 2 == 0 ? std::to_string(i / 2 + 1) + "." : std::string()) + " " + texts[i] +
                    (chinese ? " {0\t0\t0\t \t?\t?}\r\n" : "\r\n");
        out.push_back(text + h.Result);
    }
    return out;
}

// Times the reading of all games, rounds times over, and with load also the replay of each game on
// one reused board.
double Run(const char* label, const std::vector<std::string>& games, int rounds, const PgnReadOptions& opt, bool load)
{
    auto board = std::make_unique<CBoardState>();
    GameTextOptions g;
    // The builder's options also loosen the replay: pseudo-legal moves are accepted, the cap rises
    // to kMaxHistory, kings may be missing, and text is cut to 10239 bytes.
    if (opt.alwaysSucceed) {
        g.pseudoLegal = true;
        g.plyLimit = false;
        g.requireKings = false;
        g.maxText = 10240;
    }
    long ok = 0, plies = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const std::string& text : games) {
            CGameHeader h;
            ok += ParsePgnText(h, text.c_str(), text.size(), opt);
            if (load) {
                // The "fen " prefix is what makes BoardFromFenMoves set up a new position. Without
                // it the moves would be added to the previous game's record, and moveCount would
                // no longer be this game's plies.
                BoardFromFenMoves(*board, ("fen " + h.gameText).c_str(), g);
                plies += board->moveCount;
            }
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double n = static_cast<double>(games.size()) * rounds;
    std::printf("%-34s games %.0f read %ld plies %ld seconds %.3f games/second %.0f\n", label, n, ok, plies, secs,
                secs > 0 ? n / secs : 0.0);
    return secs;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (count <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: pgn_bench [GAMES] [ROUNDS]\n");
        return 2;
    }
    SelectNotationTables(0);
    const std::vector<std::string> chinese = MakeGames(count, true);
    const std::vector<std::string> coords = MakeGames(count, false);
    const PgnReadOptions main;
    const PgnReadOptions builder = PgnReadOptions::BookBuilder();
    Run("chinese, main reader", chinese, rounds, main, false);
    Run("chinese, book builder reader", chinese, rounds, builder, false);
    // Same games and reader as the run before, so the extra time is the cost of the replay.
    Run("chinese, book builder + game load", chinese, rounds, builder, true);
    Run("coordinates, main reader", coords, rounds, main, false);
    Run("coordinates, main reader + load", coords, rounds, main, true);
    return 0;
}
