/*
 * Checks the conversions between compact moves, four-character WXF codes, Chinese move text and
 * long notation, in both directions where a reader exists. Fixed tables of expected strings come
 * first, then refilled glyph tables and whole move lists, and random legal games at the end test
 * that writing and reading cancel out. A code means something only together with a position, so
 * the position must be the one before the move is played. Table set, Big5 glyphs and code page are
 * process-wide state, which the fixture puts back after each test.
 */
#include "notation.h"
#include "notation_test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Turns an ICCS square into an index with the row in the high four bits and the column in the low
// four, both offset by the board's border. For "h2" the row is 12 - 2 = 10 and the column 7 + 3 =
// 10, giving 0xAA. Only two characters are read, so a whole move string may be passed.
int Sq(const char* iccs) { return (12 - (iccs[1] - '0')) << 4 | (iccs[0] - 'a' + 3); }
// The destination starts two characters in: "h2e2" gives the squares of h2 and e2. Nothing is
// validated, so the text must be well formed.
CompactMove Mv(const char* iccs) { return MakeCompactMove(Sq(iccs), Sq(iccs + 2)); }
// Move 0 stands for no move and prints as "none", which lets the tables below expect a failed
// reading as plain text.
std::string Iccs(CompactMove m) { return m ? MoveToIccs(CompactToMoveCode(m)) : "none"; }

// Restores the process-wide notation choices after each test.
class Notation : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves a test body early, so a table set chosen inside a loop can't
    // leak into the next test.
    void TearDown() override
    {
        SelectNotationTables(0);
        ResetBig5Tables();
        SetNotationCodePage(936);
    }
    static std::string Text(const std::string& utf8, int set) { return set == 0 ? Gbk(utf8) : Big5(utf8); }
};

// One move with the texts expected for it; the strings must describe the position reached after
// the steps before it.
struct Step {
    const char* move;
    const char* wxf;
    const char* gbk;  // UTF-8 of the GBK text
    const char* big5; // UTF-8 of the Big5 text
};

// Plays the steps from fen and checks code, text in both sets, and the way back.
void CheckLine(const char* fen, const std::vector<Step>& steps)
{
    // One position is carried through all steps. Code and text are made before the move is played,
    // since the files, the front and rear marks and the side to move all depend on it.
    CCompactPosition pos;
    LoadFenCompact(pos, fen);
    for (const Step& s : steps) {
        const CompactMove m = Mv(s.move);
        const WxfCode code = MoveToWxf(m, pos);
        EXPECT_EQ(WxfToString(code), s.wxf) << s.move;
        // The code is read against the same unplayed position, so it must lead back to the very
        // move it came from.
        EXPECT_EQ(Iccs(WxfToMove(code, pos)), s.move) << s.wxf;
        for (int set : {0, 1}) {
            SelectNotationTables(set);
            const std::string want = set == 0 ? Gbk(s.gbk) : Big5(s.big5);
            const std::string text = WxfToChinese(code, pos.side);
            EXPECT_EQ(text, want) << s.move << " set " << set;
            EXPECT_EQ(WxfToString(ChineseToWxf(text.c_str())), s.wxf) << s.move << " set " << set;
        }
        // Only EXPECT checks are used in the loop above, so this line is reached even after a
        // mismatch and the next step starts from set 0.
        SelectNotationTables(0);
        EXPECT_TRUE(PlayMoveOnPosition(pos, m)) << s.move;
    }
}

// Files count from each player's own right: h is file 2 for red in "C2.5" but file 8 for black in
// "N8+7". The last digit is a number of ranks for straight moves forward or back, as in "P3+1",
// and a target file for sideways, knight, bishop and advisor moves.
TEST_F(Notation, OpeningMovesFromTheStart)
{
    CheckLine(StartFen, {
                            {"h2e2", "C2.5", "炮二平五", "炮二平五"},
                            {"h9g7", "N8+7", "马８进７", "馬８進７"},
                            {"b0c2", "N8+7", "马八进七", "馬八進七"},
                            {"b9c7", "N2+3", "马２进３", "馬２進３"},
                            {"g3g4", "P3+1", "兵三进一", "兵三進一"},
                            {"c6c5", "P3+1", "卒３进１", "卒３進１"},
                            {"a0a1", "R9+1", "车九进一", "車九進一"},
                            {"a9a8", "R1+1", "车１进１", "車１進１"},
                            {"a1d1", "R9.6", "车九平六", "車九平六"},
                            {"e6e5", "P5+1", "卒５进１", "卒５進１"},
                            {"c0a2", "B7+9", "相七进九", "相七進九"},
                            {"d9e8", "A4+5", "士４进５", "士４進５"},
                            {"e0e1", "K5+1", "帅五进一", "帥五進一"},
                            {"e8d9", "A5-4", "士５退４", "士５退４"},
                            {"e1d1", "K5.6", "帅五平六", "帥五平六"},
                            {"c7e6", "N3+5", "马３进５", "馬３進５"},
                        });
}

// With two pieces on a file the second character is '+' for the front one and '-' for the rear one
// instead of a file digit. Each move gets its own CheckLine call because playing one would change
// the marks of the others.
TEST_F(Notation, PiecesSharingAFile)
{
    // Two red rooks on the a-file.
    CheckLine("3k5/9/9/9/9/9/9/R8/R8/4K4 w", {{"a2a4", "R++2", "前车进二", "前車進二"}});
    // The move needn't be legal: the rear rook passes over its own rook on a2, and the code still
    // says four ranks forward.
    CheckLine("3k5/9/9/9/9/9/9/R8/R8/4K4 w", {{"a1a5", "R-+4", "后车进四", "後車進四"}});
    // Five red pawns on two files.
    const char* five = "3k5/9/9/9/2P1P4/2P1P4/2P6/9/9/4K4 w";
    // When two files both hold several pawns, letters number them from the player's right, front
    // to back on each file: e5 is a, e4 is b, c5 is c, c4 is d and c3 is e.
    CheckLine(five, {{"e5f5", "Pa.4", "一兵平四", "一兵平四"}});
    CheckLine(five, {{"e4e5", "Pb+1", "二兵进一", "二兵進一"}});
    CheckLine(five, {{"c5b5", "Pc.8", "三兵平八", "三兵平八"}});
    CheckLine(five, {{"c4d4", "Pd.6", "四兵平六", "四兵平六"}});
    CheckLine(five, {{"c3c4", "Pe+1", "五兵进一", "五兵進一"}});
    // Three on one file, one alone.
    const char* four = "3k5/9/9/9/2P1P4/2P6/2P6/9/9/4K4 w";
    // Only the c-file holds several pawns here, so '+', '.' and '-' are enough and the lone pawn
    // on e5 doesn't count. In "P..6" the first dot means the middle pawn and the second a sideways
    // move.
    CheckLine(four, {{"c5b5", "P+.8", "前兵平八", "前兵平八"}});
    CheckLine(four, {{"c4d4", "P..6", "中兵平六", "中兵平六"}});
    CheckLine(four, {{"c3c4", "P-+1", "后兵进一", "後兵進一"}});
    // Black pawns on c7, c6, c5 and e7; the black king.
    const char* black = "3k5/9/2p1p4/2p6/2p6/9/9/9/9/4K4 b";
    // Front follows the side's direction of play. Black moves toward rank 0, so c5 is the front
    // pawn and c7 the rear one.
    CheckLine(black, {{"c5c4", "P++1", "前卒进１", "前卒進１"}});
    CheckLine(black, {{"c7c6", "P-+1", "后卒进１", "後卒進１"}});
    CheckLine("4k4/9/9/9/9/9/9/9/9/3K5 b", {{"e9e8", "K5+1", "将５进１", "將５進１"}});
    // Two knights on one file, going backwards.
    CheckLine("3k5/9/9/9/9/9/4N4/4N4/9/4K4 w", {{"e3d1", "N+-6", "前马退六", "前馬退六"}});
}

// The same "A4+5" is f0e1 for red and d9e8 for black, as the position's side sets both the file
// count and the forward direction. Letter case is ignored, and a digit or a second letter may name
// the piece.
TEST_F(Notation, ReadingCodes)
{
    CCompactPosition red, black;
    LoadFenCompact(red, "3akab2/9/9/9/9/9/9/9/9/3AKAB2 w");
    LoadFenCompact(black, "3akab2/9/9/9/9/9/9/9/9/3AKAB2 b");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("A4+5"), red)), "f0e1");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("A4+5"), black)), "d9e8");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("a4+5"), red)), "f0e1");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("24+5"), red)), "f0e1");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("A4+3"), red)), "none");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("B3+5"), red)), "g0e2");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("E3+5"), red)), "g0e2");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("e3+5"), red)), "g0e2");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("B7+5"), red)), "none"); // no bishop on c0
    // An advisor code never moves the king standing on the advisor's square.
    CCompactPosition kingUp;
    LoadFenCompact(kingUp, "3k5/9/9/9/9/9/9/9/4K4/9 w");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("A5-4"), kingUp)), "none");
    // The king moves from wherever it stands; the file digit is not compared.
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("K9+1"), kingUp)), "e1e2");
    // From file 5 sideways to file 4, which is f for red.
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("K5.4"), kingUp)), "e1f1");

    CCompactPosition start;
    LoadFenCompact(start, StartFen);
    // Reading finds a piece and a target square but doesn't apply all rules of play: "R1+9" runs
    // from i0 to i9 through the pawns on that file. A blank or ':' as direction leaves the piece
    // where it is, as in "C2 5" giving h2h2, while a target off the board or no piece on the file
    // gives no move.
    struct Case {
        const char* code;
        const char* move;
    } cases[] = {
        {"C2.5", "h2e2"}, {"c2=5", "h2e2"}, {"62.5", "h2e2"}, {"H2+3", "h0g2"}, {"n2+3", "h0g2"},
        {"R1+2", "i0i2"}, {"R1+9", "i0i9"}, {"R1+:", "none"}, {"R1-1", "none"}, {"C2 5", "h2h2"}, {"C5.5", "none"},
        {"+R+1", "none"}, {"X2.5", "none"}, {"    ", "none"}, {"P7+1", "c3c4"}, {"P7:1", "c3c3"},
        {"N2+5", "h0e0"}, {"N2-1", "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode(c.code), start)), c.move) << c.code;

    // The mark may also stand before the piece letter. With two rooks '=' picks the one on a1, and
    // the letter c fails because there is no third rook. In the start position "+R+1" failed since
    // no file holds two rooks.
    CCompactPosition rooks;
    LoadFenCompact(rooks, "3k5/9/9/9/9/9/9/R8/R8/4K4 w");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("+R+2"), rooks)), "a2a4");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("-r+4"), rooks)), "a1a5");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("=R.8"), rooks)), "a1b1");
    EXPECT_EQ(Iccs(WxfToMove(MakeWxfCode("Rc+1"), rooks)), "none");
}

TEST_F(Notation, ReadingGlyphVariants)
{
    // 炮二平五 reads alike in GBK and Big5, with 包 in place of 炮.
    for (const std::string& t : {Gbk("炮二平五"), Big5("炮二平五"), Gbk("包二平五"), Big5("包二平五")})
        EXPECT_EQ(WxfToString(ChineseToWxf(t.c_str())), "C2.5");
    EXPECT_EQ(WxfToString(ChineseToWxf(Gbk("前車進一").c_str())), "R++1");
    EXPECT_EQ(WxfToString(ChineseToWxf(Gbk("後傌退三").c_str())), "N--3");
    // Big5 bytes are read here without selecting the Big5 set first; the reader isn't tied to the
    // set used for writing.
    EXPECT_EQ(WxfToString(ChineseToWxf(Big5("後傌退三").c_str())), "N--3");
    EXPECT_EQ(WxfToString(ChineseToWxf(Big5("后硨進２").c_str())), "R-+2");
    // 俥 and 砲, the red chariot and the cannon of traditional texts.
    EXPECT_EQ(WxfToString(ChineseToWxf(Gbk("俥一進一").c_str())), "R1+1");
    EXPECT_EQ(WxfToString(ChineseToWxf(Gbk("砲二平五").c_str())), "C2.5");
    EXPECT_EQ(WxfToString(ChineseToWxf(Big5("前砲退二").c_str())), "C+-2");
    EXPECT_EQ(WxfToString(ChineseToWxf(Gbk("帥五進一").c_str())), "K5+1");
    EXPECT_EQ(WxfToString(ChineseToWxf(Gbk("將５平４").c_str())), "K5.4");
    EXPECT_EQ(WxfToString(ChineseToWxf(Gbk("中兵平六").c_str())), "P..6");
    EXPECT_EQ(WxfToString(ChineseToWxf(Gbk("三兵平八").c_str())), "Pc.8");
    // Unknown glyphs: a blank kind, a blank direction, ':' for a digit.
    EXPECT_EQ(WxfToString(ChineseToWxf(Gbk("我二走五").c_str())), " 2 5");
    EXPECT_EQ(WxfToString(ChineseToWxf(Gbk("炮甲平乙").c_str())), "C:.:");

    // No move: four blanks, written as four ideographic spaces.
    CCompactPosition start;
    LoadFenCompact(start, StartFen);
    // Square e5 is empty in the start position, so there is no piece to name.
    EXPECT_EQ(MoveToWxf(Mv("e5e6"), start), kNoWxfCode);
    EXPECT_EQ(MoveToWxf(0, start), kNoWxfCode);
    EXPECT_EQ(WxfToChinese(kNoWxfCode, 0), Gbk("　　　　"));
    SelectNotationTables(1);
    EXPECT_EQ(WxfToChinese(kNoWxfCode, 1), Big5("　　　　"));
    EXPECT_EQ(WxfToChinese(MakeWxfCode("+C+1"), 1), Big5("前炮進１"));
}

TEST_F(Notation, LongNotation)
{
    CCompactPosition start;
    LoadFenCompact(start, StartFen);
    EXPECT_EQ(MoveToLongNotation(Mv("h2e2"), start), "Ch2-e2");
    EXPECT_EQ(MoveToLongNotation(Mv("h2h9"), start), "Ch2xh9");
    // The black rook is written although red is to move, and with the same capital letter a red
    // one would get.
    EXPECT_EQ(MoveToLongNotation(Mv("a9a8"), start), "Ra9-a8");
    EXPECT_EQ(MoveToLongNotation(Mv("e5e6"), start), "");
    EXPECT_EQ(MoveToLongNotation(0, start), "");
}

TEST_F(Notation, MoveListToTextByLanguage)
{
    // Code page 0 gives upper-case ICCS text, while 936 and 950 give Chinese. The last argument
    // asks for Chinese whatever the code page, which the third check shows while page 0 is still
    // set.
    auto board = BoardAt(StartFen);
    const MoveCode moves[] = {IccsToMove("h2e2"), IccsToMove("h9g7")};
    SetNotationCodePage(0);
    std::vector<std::string> texts;
    EXPECT_EQ(MoveListToText(*board, moves, 2, &texts), "H2-E2 H9-G7");
    EXPECT_EQ(texts, (std::vector<std::string>{"H2-E2", "H9-G7"}));
    EXPECT_EQ(MoveListToText(*board, moves, 2, nullptr, true), Gbk("炮二平五 马８进７"));
    EXPECT_EQ(MoveListToText(*board, moves, 0), "");
    SetNotationCodePage(936);
    EXPECT_EQ(MoveListToText(*board, moves, 2), Gbk("炮二平五 马８进７"));
    SetNotationCodePage(950);
    SelectNotationTables(1);
    const std::uint32_t wide[] = {moves[0], moves[1]};
    EXPECT_EQ(MoveListToText(*board, wide, 2), Big5("炮二平五 馬８進７"));
    // A black move from a position with black to move.
    auto blackBoard = BoardAt("rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C4C2/9/RNBAKABNR b");
    const MoveCode reply = IccsToMove("b7e7");
    SelectNotationTables(0);
    EXPECT_EQ(MoveListToText(*blackBoard, &reply, 1), Gbk("炮２平５"));
}

// The strings are, in order, red digits, directions, red pieces, black pieces, position marks and
// black digits. Refills add up: each one changes only the entries it covers and leaves the rest as
// the previous refill left them.
TEST_F(Notation, Big5Refill)
{
    SelectNotationTables(1);
    const std::string before = WxfToChinese(MakeWxfCode("C2.5"), 0);
    EXPECT_EQ(before, Big5("炮二平五"));
    // The built-in strings change nothing.
    RefillBig5Tables(Big5("一二三四五六七八九"), Big5("進平退"), Big5("帥仕相馬車炮兵"), Big5("將士象馬車炮卒"),
                     Big5("一二三四五前中後"), Big5("１２３４５６７８９"));
    EXPECT_EQ(WxfToChinese(MakeWxfCode("C2.5"), 0), before);
    // Shorter strings replace only the start of their tables; longer ones are cut.
    RefillBig5Tables(Big5("壹貳"), Big5("上平下左右"), Big5("帥士象傌車砲"), "", Big5("甲"), Big5("１"));
    // Two red digits were given, so 2 becomes 貳 while 5 keeps 五. The six piece glyphs reach as far
    // as the cannon, so the pawn in the next check keeps 兵.
    EXPECT_EQ(WxfToChinese(MakeWxfCode("C2.5"), 0), Big5("砲貳平五"));
    EXPECT_EQ(WxfToChinese(MakeWxfCode("P1+1"), 0), Big5("兵壹上壹"));
    EXPECT_EQ(WxfToChinese(MakeWxfCode("Ra-2"), 0), Big5("甲車下貳"));
    // The black piece string was empty and only the first black digit was given, so this text
    // keeps its old glyphs.
    EXPECT_EQ(WxfToChinese(MakeWxfCode("C2.5"), 1), Big5("炮２平５"));
    EXPECT_EQ(WxfToChinese(kNoWxfCode, 0), Big5("　　　　"));
    // Readers take the refilled glyphs.
    EXPECT_EQ(WxfToString(ChineseToWxf(Big5("砲貳上壹").c_str())), "C2+1");
    // A half glyph at the end is left off.
    RefillBig5Tables(Big5("一") + "\xA4", "", "", "", "", "");
    // The digit 1 is back to 一, but 貳 and 上 remain from the refill before.
    EXPECT_EQ(WxfToChinese(MakeWxfCode("P1+2"), 0), Big5("兵一上貳"));
}

// Moves must be parted by exactly one space, and reading stops at the first text that is no move,
// keeping what came before. A leading space therefore gives nothing, and a double space ends the
// list after the first move, though spaces after the last move do no harm. Single-byte digits are
// accepted for black.
TEST_F(Notation, ChineseMovesToIccsCases)
{
    struct Case {
        std::string text;
        const char* want;
    } cases[] = {
        {Gbk("炮二平五 马8进7"), "h2e2 h9g7"},
        {Gbk("炮二平五 马８进７ 马二进三  "), "h2e2 h9g7 h0g2"},
        {Big5("炮二平五 馬８進７ 馬二進三"), "h2e2 h9g7 h0g2"},
        {Gbk("炮二平五 h9g7 马二进三"), "h2e2"},
        {Gbk(" 炮二平五"), ""},
        {Gbk("炮二平五  马8进7"), "h2e2"},
        {Gbk("炮二平五\t马8进7"), ""},
        {Gbk("车五进一 炮二平五"), ""},
        {"", ""},
        {std::string(3000, 'x'), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ChineseMovesToIccs(StartFen, c.text.c_str()), c.want) << c.want;
    // The book builder's limit: 10240 bytes or more give nothing.
    std::string longText = Gbk("炮二平五");
    while (longText.size() < 10239) longText += ' ';
    // The limit is exclusive: 10239 bytes are read and 10240 are not. Without the option the same
    // longer text still reads.
    ChineseMovesOptions builder;
    builder.maxText = 10240;
    EXPECT_EQ(ChineseMovesToIccs(StartFen, longText.c_str(), builder), "h2e2");
    longText += ' ';
    EXPECT_EQ(ChineseMovesToIccs(StartFen, longText.c_str(), builder), "");
    EXPECT_EQ(ChineseMovesToIccs(StartFen, longText.c_str()), "h2e2");
    // A move refused by the rules is still written; the side stays.
    EXPECT_EQ(ChineseMovesToIccs("4k4/9/9/9/9/9/9/9/4R4/4K4 w", Gbk("车五平六 车五进一").c_str()), "e1d1 e1e2");
}

// Every legal move of the positions of random games comes back from its code.
TEST_F(Notation, CodesRoundTripForEveryLegalMove)
{
    std::mt19937 rng(11);
    auto board = std::make_unique<CBoardState>();
    int checked = 0;
    for (int game = 0; game < 40; ++game) {
        BoardFromFen(*board, StartFen);
        for (int ply = 0; ply < 200; ++ply) {
            CMoveList legal;
            GenerateLegalMoves(legal, *board);
            if (legal.count == 0) break;
            CCompactPosition pos;
            // The FEN carries the position over from the full board to the compact form that the
            // notation functions take.
            LoadFenCompact(pos, BoardToFen(*board).c_str());
            for (int i = 0; i < legal.count; ++i) {
                const CompactMove m = MoveCodeToCompact(legal.moves[i]);
                const WxfCode code = MoveToWxf(m, pos);
                // Equality for every legal move also means that no two legal moves of a position
                // share a code.
                ASSERT_EQ(WxfToMove(code, pos), m) << BoardToFen(*board) << " " << MoveToIccs(legal.moves[i])
                                                    << " " << WxfToString(code);
                for (int set : {0, 1}) {
                    SelectNotationTables(set);
                    ASSERT_EQ(ChineseToWxf(WxfToChinese(code, pos.side).c_str()), code) << WxfToString(code);
                }
                SelectNotationTables(0);
                ++checked;
            }
            BoardMakeMove(*board, legal.moves[rng() % legal.count]);
        }
    }
    // Guards against a pass with hardly anything checked, for example if games ended after a few
    // plies.
    EXPECT_GT(checked, 100000);
}

// Saved games survive: the Chinese text written for a game reads back as the same moves.
TEST_F(Notation, GamesRoundTripThroughChineseText)
{
    std::mt19937 rng(2024);
    auto board = std::make_unique<CBoardState>();
    auto start = BoardAt(StartFen);
    for (int set : {0, 1}) {
        SelectNotationTables(set);
        for (int game = 0; game < 60; ++game) {
            // Gives 100 to 300 plies.
            const int plies = 100 + static_cast<int>(rng() % 201);
            const std::vector<MoveCode> moves = RandomGame(rng, plies, *board);
            // The text is built from a separate start board, because RandomGame leaves its own
            // board at the final position.
            const std::string text = MoveListToText(*start, moves.data(), plies, nullptr, true);
            // Each move takes four two-byte glyphs and a space, nine bytes, with no space after
            // the last: 100 plies give 899 bytes.
            ASSERT_EQ(text.size(), static_cast<std::size_t>(plies) * 9 - 1);
            const std::string iccs = ChineseMovesToIccs(StartFen, text.c_str());
            std::string want;
            for (MoveCode m : moves) want += (want.empty() ? "" : " ") + MoveToIccs(m);
            ASSERT_EQ(iccs, want) << "set " << set << " game " << game;
        }
    }
}

} // namespace
