// FEN text and game text readers on arbitrary bytes.
#include "board.h"
#include "fuzz_main.h"
#include "movegen.h"

#include <memory>

std::vector<std::string> FuzzSeeds()
{
    return {StartFen, std::string("fen ") + StartFen + " moves h2e2 h9g7 b0c2",
            "4K4/9/9/9/9/9/9/9/9/4k4 w", "r1ba1a3/4kn3/2n1b4/pNp1p1p1p/4c4/6P2/P1P2R2P/1CcC5/9/2BAKAB2 w"};
}

void FuzzOne(const std::uint8_t* data, std::size_t size)
{
    static auto b = std::make_unique<CBoardState>();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Both passes reuse one static board, so a read also runs over whatever the previous input
    // left there.
    for (bool kings : {true, false}) {
        FenOptions o;
        o.requireKings = kings;
        if (BoardFromFen(*b, text.c_str(), o)) {
            char out[1024];
            BoardToFen(*b, out);
            CMoveList l;
            GenerateLegalMoves(l, *b);
            GeneratePseudoMoves(l, *b);
        }
    }
    GameTextOptions g;
    BoardFromFenMoves(*b, text.c_str(), g);
    // The second read lifts the ply limit and the need for kings and takes pseudo-legal moves, so
    // text that the default rules would stop early is carried further.
    g.pseudoLegal = true;
    g.plyLimit = false;
    g.requireKings = false;
    BoardFromFenMoves(*b, text.c_str(), g);
    IccsToMove(text.c_str());
}
