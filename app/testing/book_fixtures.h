// Opening books and bookinfo.bin files for the book pane's tests: the books
// through the core's writer, bookinfo.bin through the book builder's.
#pragma once

#include "board.h"
#include "book_file.h"
#include "book_info.h"
#include "codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace bookinfotest {

inline MoveCode M(const char* iccs) { return IccsToMove(iccs); }

// The position after some ICCS moves from the start (made unchecked).
inline std::unique_ptr<CBoardState> After(const std::string& moves = {})
{
    auto b = std::make_unique<CBoardState>();
    BoardFromFen(*b, StartFen);
    std::istringstream in(moves);
    std::string m;
    while (in >> m) EXPECT_TRUE(BoardMakeMove(*b, IccsToMove(m.c_str()))) << m;
    return b;
}

inline std::vector<MoveCode> Moves(const std::string& moves)
{
    std::vector<MoveCode> out;
    std::istringstream in(moves);
    std::string m;
    while (in >> m) out.push_back(IccsToMove(m.c_str()));
    return out;
}

inline std::string Gbk(const char* utf8) { return ToCodePage(QString::fromUtf8(utf8), CP_GBK); }

// A game played from the start; the index holds the positions before its moves.
inline void Add(BookInfoWriter& w, int result, const char* titleUtf8, const std::string& moves)
{
    ASSERT_EQ(w.AddGame(result, Gbk(titleUtf8), *After(moves)), BookInfoWriter::AddStatus::Added);
}

// The games most tests use, by game number:
//  0 red won   h2e2 h9g7 h0g2 i9h9          王天一 先胜 许银川
//  1 draw      b2e2 b9c7 b0c2 a9b9 (the mirrored opening)
//  2 black won h2e2 h7e7, deleted
//  3 no result (0xFF) h2e2 h9g7
//  4 black won h2e2 h9g7 h0g2, indexed by the positions after its moves, so
//    the position after its last move names it without a match
//  5 red won   knights out and back: the start position twice in the index
//  6 draw      h2e2 h9g7 a0a5 b9c7: its third move is illegal
struct StandardBook {
    std::vector<std::uint8_t> bytes;
    std::size_t game2TitleOffset = 0;
};

inline StandardBook MakeStandardBook()
{
    BookInfoWriter w;
    Add(w, 2, "王天一 先胜 许银川", "h2e2 h9g7 h0g2 i9h9");
    Add(w, 1, "胡荣华 和 柳大华", "b2e2 b9c7 b0c2 a9b9");
    Add(w, 0, "已删除的对局", "h2e2 h7e7");
    Add(w, 0xFF, "无结果对局", "h2e2 h9g7");
    {
        const std::vector<MoveCode> moves = Moves("h2e2 h9g7 h0g2");
        std::vector<std::uint16_t> keys = {static_cast<std::uint16_t>(After("h2e2")->key),
                                           static_cast<std::uint16_t>(After("h2e2 h9g7")->key),
                                           static_cast<std::uint16_t>(After("h2e2 h9g7 h0g2")->key)};
        EXPECT_EQ(w.AddGame(0, Gbk("吕钦 负 赵国荣"), moves, keys), BookInfoWriter::AddStatus::Added);
    }
    Add(w, 2, "许银川 重复局面", "h0g2 h9g7 g2h0 g7h9 h0g2 h9g7");
    Add(w, 1, "王天一 非法着法", "h2e2 h9g7 a0a5 b9c7");
    StandardBook book;
    book.bytes = w.Bytes();
    // Game 2 is deleted in place, as the program does it.
    std::size_t at = kBookInfoHeaderBytes;
    for (int n = 0; n < 2; ++n)
        at += book.bytes[at] | book.bytes[at + 1] << 8 | book.bytes[at + 2] << 16 | std::size_t{book.bytes[at + 3]} << 24;
    book.game2TitleOffset = at + 5;
    book.bytes[book.game2TitleOffset] = 0;
    return book;
}

// One opening-book record of a position.
inline BookRecord BookRec(const CBoardState& pos, const char* move, std::int32_t score, std::uint32_t games,
                          std::int32_t wins, std::int32_t losses, std::uint16_t flags = 0)
{
    BookRecord r{};
    SetBookRecordKey(r, pos.key);
    r.move = M(move);
    r.flags = flags;
    r.games = games;
    r.wins = wins;
    r.losses = losses;
    r.score = score;
    return r;
}

// The opening book most tests use, sorted by key: at the start two centre
// cannons (the same key: the start is its own mirror), a knight, a disabled
// pawn move of high score and a pawn; after h2e2 one answer whose mirror has
// no record.
inline std::vector<BookRecord> StandardOpeningBook()
{
    auto start = After("");
    auto afterH2e2 = After("h2e2");
    std::vector<BookRecord> book = {
        BookRec(*start, "h2e2", 50, 10, 5, 2), BookRec(*start, "b2e2", 40, 8, 4, 1),
        BookRec(*start, "h0g2", 30, 6, 3, 3),  BookRec(*start, "c3c4", 80, 4, 2, 2, kBookMoveDisabled),
        BookRec(*start, "g3g4", 10, 3, 1, 1),  BookRec(*afterH2e2, "h9g7", 20, 5, 2, 2)};
    std::stable_sort(book.begin(), book.end(),
                     [](const BookRecord& a, const BookRecord& b) { return BookRecordKey(a) < BookRecordKey(b); });
    return book;
}

} // namespace bookinfotest
