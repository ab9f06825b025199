#include "book_games.h"

#include "game_models.h"
#include "mirror.h"

#include <algorithm>

namespace {

// A GBK character: a lead byte 0x81..0xFE and its trail byte, else one byte.
std::size_t GbkCharLength(const std::string& s, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(s[at]);
    return lead >= 0x81 && lead <= 0xFE && at + 1 < s.size() ? 2 : 1;
}

std::unique_ptr<CBoardState> StartBoard()
{
    auto b = std::make_unique<CBoardState>();
    BoardFromFen(*b, StartFen);
    return b;
}

bool ResultPasses(int filter, std::uint8_t result)
{
    switch (filter) {
    case kBookGamesRedWon: return result == kBookInfoRedWon;
    case kBookGamesDraw: return result == kBookInfoDraw;
    case kBookGamesBlackWon: return result == kBookInfoBlackWon;
    default: return true;
    }
}

// Plays moves from the start position on board until a position before a
// move has one of the keys; takes the moves back again. True on a match.
bool ReachesBeforeAMove(CBoardState& board, const std::vector<MoveCode>& moves, std::uint64_t keyA, std::uint64_t keyB)
{
    std::size_t made = 0;
    bool found = false;
    for (MoveCode m : moves) {
        if (board.key == keyA || board.key == keyB) {
            found = true;
            break;
        }
        if (!BoardMakeMove(board, m)) break;
        ++made;
    }
    while (made > 0) {
        --made;
        BoardUndoMove(board, moves[made]);
    }
    return found;
}

} // namespace

std::string BookGamesNameFilter(const std::string& typedGbk)
{
    std::string out;
    for (char c : typedGbk)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

bool GbkTitleContains(const std::string& title, const std::string& needle)
{
    if (needle.empty()) return true;
    for (std::size_t at = 0; at + needle.size() <= title.size(); at += GbkCharLength(title, at))
        if (title.compare(at, needle.size(), needle) == 0) {
            // The needle must also end where a character of the title ends.
            std::size_t end = at;
            while (end < at + needle.size()) end += GbkCharLength(title, end);
            if (end == at + needle.size()) return true;
        }
    return false;
}

BookGamesList FindBookGames(const BookInfoFile& file, const CBoardState& position, const BookGamesQuery& query)
{
    BookGamesList list;
    if (!file.Loaded()) return list;
    auto mirror = std::make_unique<CBoardState>();
    MirrorPosition(position, *mirror);
    const std::uint64_t key = position.key;
    const std::uint64_t mirrorKey = mirror->key;
    const std::vector<int> entries =
        file.FindGames(static_cast<std::uint16_t>(key & 0xFFFF), static_cast<std::uint16_t>(mirrorKey & 0xFFFF));
    list.hits = entries.size();
    // The index names a game once per ply before which it stands at either
    // 16-bit key: a game that repeats a position, passes through both the
    // position and its mirror, or meets another position of the same 16-bit
    // key is named several times. Each game is taken once, where it is first
    // named.
    std::vector<int> hits;
    hits.reserve(entries.size());
    {
        std::vector<bool> taken(file.Games().size(), false);
        for (int k : entries) {
            if (k >= 0 && static_cast<std::size_t>(k) < taken.size()) {
                if (taken[static_cast<std::size_t>(k)]) continue;
                taken[static_cast<std::size_t>(k)] = true;
            }
            hits.push_back(k);
        }
    }
    const std::size_t maxRows =
        std::min(static_cast<std::size_t>(std::max(query.maxRows, 0)), hits.size());

    // One scratch board, taken back to the start after each game.
    std::unique_ptr<CBoardState> board = StartBoard();
    const std::vector<BookInfoGame>& games = file.Games();
    for (int k : hits) {
        if (k < 0 || static_cast<std::size_t>(k) >= games.size()) continue;
        const BookInfoGame& g = games[static_cast<std::size_t>(k)];
        if (g.Deleted()) continue;
        if (!query.nameGbk.empty() && !GbkTitleContains(g.title, query.nameGbk)) continue;
        if (!ResultPasses(query.resultFilter, g.result)) continue;
        if (!ReachesBeforeAMove(*board, g.moves, key, mirrorKey)) continue;
        if (g.result == kBookInfoRedWon) ++list.redWins;
        else if (g.result == kBookInfoDraw) ++list.draws;
        else if (g.result == kBookInfoBlackWon) ++list.blackWins;
        if (list.games.size() < maxRows) list.games.push_back(k);
    }
    return list;
}

std::vector<MoveCode> BookGameReplayMoves(std::vector<MoveCode> moves, MoveCode firstMove)
{
    if (!moves.empty() && moves.front() != firstMove)
        for (MoveCode& m : moves) m = MirrorMove(m);
    return moves;
}

std::unique_ptr<CBoardState> BookGameBoard(const BookInfoGame& g, std::uint64_t listedKey)
{
    // The leading legal moves of a line, played from the start.
    auto play = [](const std::vector<MoveCode>& moves, std::uint64_t key, bool& found) {
        std::unique_ptr<CBoardState> b = StartBoard();
        std::vector<std::int32_t> line(moves.begin(), moves.end());
        const int legal = LegalLinePrefix(*b, line.data(), static_cast<int>(line.size()));
        found = b->key == key;
        for (int i = 0; i < legal; ++i) {
            BoardMakeMove(*b, moves[static_cast<std::size_t>(i)]);
            found = found || b->key == key;
        }
        return b;
    };
    bool found = false;
    std::unique_ptr<CBoardState> stored = play(g.moves, listedKey, found);
    if (!g.moves.empty() && found) return stored;
    std::vector<MoveCode> mirrored = g.moves;
    for (MoveCode& m : mirrored) m = MirrorMove(m);
    return play(mirrored, listedKey, found);
}
