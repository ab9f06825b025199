// The move lines of saved games and the reading back of their comments, on
// record models alone; and the parts of file names.
#include "game_text.h"

#include "game_files_test_util.h"
#include "movegen.h"
#include "notation.h"
#include "program_text.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

namespace {

using gamefiles_test::Gbk;

// A record of the moves with the given column 1 texts and comments.
struct RowTexts {
    // "1." on the row that opens a move pair, empty on the reply's row.
    const char* number;
    // Coordinates of the move, stored as the row's item data.
    const char* iccs;
    // UTF-8 text for column 1; it may carry a "!" that saved lines do not have.
    const char* shown;
    std::vector<std::string> comment; // columns 2..6
};

// Empties the record first, so one record can be filled again and again. Columns without a given
// text are not set.
void Fill(CRecordModel& record, const std::vector<RowTexts>& rows)
{
    record.DeleteAll();
    for (const RowTexts& r : rows) {
        const int i = record.InsertRow(record.Count(), r.number);
        record.SetItemData(i, IccsToMove(r.iccs));
        record.SetText(i, 1, r.shown);
        // The first comment text belongs in column 2, so five texts fill columns 2 to 6.
        for (std::size_t c = 0; c < r.comment.size(); ++c) record.SetText(i, static_cast<int>(c) + 2, r.comment[c]);
    }
}

// Gives the comment columns of one row in the order in which `RowTexts` lists them, so the two can
// be compared directly.
std::vector<std::string> Columns(const CRecordModel& record, int row)
{
    std::vector<std::string> out;
    for (int c = 2; c < kRecordColumns; ++c) out.push_back(record.Text(row, c));
    return out;
}

// The two forms of a comment: one ending in two "?", which is written with an extra blank field,
// and one with a move and a number, which is written as it stands.
const std::vector<RowTexts> kTwoRows = {
    {"1.", "h2e2", "炮二平五", {"0", "0", "0", "?", "?"}},
    {"", "h9g7", "马８进７", {"-12", "9", "1.5", "h0g2", "30"}},
};

TEST(GameText, MoveLinesCarryTheChineseMoveAndTheCommentInBraces)
{
    SelectNotationTables(0);
    SetNotationCodePage(0);  // English: Chinese all the same
    CRecordModel record;
    Fill(record, kTwoRows);
    EXPECT_EQ(GameMoveLines(record, StartFen), "1. " + Gbk("炮二平五") + " {0\t0\t0\t \t?\t?}\r\n " + Gbk("马８进７") +
                                                   " {-12\t9\t1.5\th0g2\t30}\r\n");
    SetNotationCodePage(936);
    // The text between the braces, without the braces themselves.
    EXPECT_EQ(AnalysisComment(record.Row(1)), "-12\t9\t1.5\th0g2\t30");
    CRecordModel empty;
    // A record without rows gives no text at all, not even a line end.
    EXPECT_EQ(GameMoveLines(empty, StartFen), "");
}

TEST(GameText, CommentsComeBackWhereverTheLinesStand)
{
    // The first line holds the extra blank field, which must vanish on reading: "3", blank, "?",
    // "?" becomes "3", "?", "?".
    const std::string lines = "1. " + Gbk("炮二平五") + " {1\t2\t3\t \t?\t?}\r\n " + Gbk("马８进７") + " {4\t5\t6\tb9c7\t7}\r\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> row0, row1;
    };
    // "x" marks a column the reading left alone. It differs from "", which means the column was
    // read and found empty.
    const std::vector<std::string> untouched0 = {"x", "x", "x", "x", "x"}, untouched1 = untouched0;
    const std::vector<std::string> read0 = {"1", "2", "3", "?", "?"}, read1 = {"4", "5", "6", "b9c7", "7"};
    // Only the first move has to be found by name: in the third case the second line names "x" and
    // is still read into row 1. With a different first move, neither row changes. In the zero byte
    // case the explicit length of 13 keeps the zeros in the string: nine characters of tag, CR LF,
    // the written zero and the literal's own. Too few words leave the later columns alone, as "1 2
    // 3" does with the last two, and words after the fifth are dropped.
    const Case cases[] = {
        {"after a header", "[Fen \"x\"]\r\n\r\n\r\n" + lines, read0, read1},
        {"lines cut at CR only", "[Fen \"x\"]\r" + std::string(lines).replace(lines.find('\n'), 1, ""), read0, read1},
        {"without the row number", " " + Gbk("炮二平五") + " {1\t2\t3\t \t?\t?}\n" + " x {4\t5\t6\tb9c7\t7}\n", read0,
         read1},
        {"a zero byte ends the text", std::string("[Fen \"x\"]\r\n\0", 13) + lines, untouched0, untouched1},
        {"no line of the first move", "1. " + Gbk("炮八平五") + " {1\t2\t3\t4\t5}\r\n", untouched0, untouched1},
        {"a second line without braces", "1. " + Gbk("炮二平五") + " {1\t2\t3\t4\t5}\r\nplain\r\n", {"1", "2", "3", "4", "5"},
         untouched1},
        // Columns as the program writes them come back where they were, empty ones empty.
        {"empty columns stay empty", "1. " + Gbk("炮二平五") + " {\t\t3\t4\t5}\r\n", {"", "", "3", "4", "5"}, untouched1},
        {"a move without analysis", "1. " + Gbk("炮二平五") + " {\t\t\t \t?\t?}\r\n", {"", "", "", "?", "?"}, untouched1},
        // Braces of other programs: words cut at white space.
        {"words of another program", "1. " + Gbk("炮二平五") + " {1 2  3}\r\n", {"1", "2", "3", "x", "x"}, untouched1},
        {"six tabs of another program", "1. " + Gbk("炮二平五") + " {1\t2\t3\t4\t5\t6\t7}\r\n", {"1", "2", "3", "4", "5"},
         untouched1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordModel record;
        // The record shows "!" after the first move while the lines do not, so comparing the shown
        // text with the line would find nothing.
        Fill(record, {{"1.", "h2e2", "炮二平五!", {"x", "x", "x", "x", "x"}}, {"", "h9g7", "马８进７", {"x", "x", "x", "x", "x"}}});
        ApplyRecordComments(record, c.text, StartFen);
        EXPECT_EQ(Columns(record, 0), c.row0);
        EXPECT_EQ(Columns(record, 1), c.row1);
    }
}

// The lines of a saved game are found by the moves they name, whatever
// language wrote them and whatever language reads them: GBK (the Simplified
// and the English interface), Big5 (the Traditional one), either in UTF-8
// (a copied game), or coordinates; from the start and from a position with
// black to move; captures shown with "!" in the record.
TEST(GameText, CommentsAreFoundWhateverLanguageWroteTheLines)
{
    struct Language {
        const char* name;
        int tables, codePage;
    };
    // Code page 0 stands for the English interface, where the lines are still written in Chinese
    // with the GBK tables.
    const Language languages[] = {{"English", 0, 0}, {"Simplified", 0, 936}, {"Traditional", 1, 950}};
    struct Game {
        const char* fen;
        std::vector<const char*> moves;
    };
    // Both games contain captures, such as e2e6 in the first and e7e3 in the second, so some rows
    // carry the "!".
    const Game games[] = {
        {StartFen, {"h2e2", "h9g7", "e2e6", "b9c7", "e6a6", "a9a8"}},
        {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR b", {"b7e7", "h0g2", "e7e3", "g3g4"}},
    };
    // Builds the record under the language selected at the time of the call, so the language has
    // to be set first. The board follows the game, because a move's text depends on the position
    // before it.
    auto filled = [](const Game& g) {
        auto record = std::make_unique<CRecordModel>();
        CBoardState board;
        BoardFromFen(board, g.fen);
        for (std::size_t i = 0; i < g.moves.size(); ++i) {
            const MoveCode m = IccsToMove(g.moves[i]);
            const int r = record->InsertRow(record->Count(), i == 0 ? "1." : "");
            record->SetItemData(r, m);
            // The row's text as the language shows it, "!" after a capture.
            std::string shown = MoveListToText(board, &m, 1);
            shown = NotationCodePage() == 0 ? shown : ProgramToUtf8(shown);
            // Has to look before the move is made; afterwards the target square is occupied in
            // every case.
            if (board.squares[MoveDst(m)]) shown += "!";
            record->SetText(r, 1, shown);
            BoardMakeMove(board, m);
        }
        return record;
    };
    // Runs every game through each writer, each form of the text and each reader: 2 x 3 x 3 x 3 =
    // 54 readings.
    for (const Game& game : games) {
        for (const Language& writer : languages) {
            SelectNotationTables(writer.tables);
            SetNotationCodePage(writer.codePage);
            auto written = filled(game);
            // Gives every cell a text of its own, row 3 column 4 holding "3.4", so a comment that
            // lands in the wrong place shows up.
            for (int r = 0; r < written->Count(); ++r)
                for (int c = 2; c < kRecordColumns; ++c)
                    written->SetText(r, c, std::to_string(r) + "." + std::to_string(c));
            // A score with a blank inside, which must stay one field in all forms and languages.
            written->SetText(1, 2, "mate 3");
            const std::string lines = GameMoveLines(*written, game.fen);
            std::string coordinates;
            for (std::size_t i = 0; i < game.moves.size(); ++i) {
                std::string m = game.moves[i];
                // Turns "h2e2" into "H2E2"; the hyphen inserted below makes it "H2-E2".
                for (char& ch : m) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                coordinates += (i == 0 ? "1. " : " ") + m.insert(2, "-") + " {" +
                               AnalysisComment(written->Row(static_cast<int>(i))) + "}\r\n";
            }
            // Built before the reader's language is selected, because the conversion to UTF-8
            // depends on the code page that is set, which here must be the writer's.
            const std::pair<const char*, std::string> texts[] = {
                {"as written", "[Event \"x\"]\r\n\r\n\r\n" + lines},
                {"UTF-8", ProgramToUtf8("[Event \"x\"]\r\n\r\n\r\n" + lines)},
                {"coordinates", coordinates},
            };
            for (const Language& reader : languages) {
                SelectNotationTables(reader.tables);
                SetNotationCodePage(reader.codePage);
                for (const auto& [form, text] : texts) {
                    SCOPED_TRACE(std::string(game.fen) + ": " + writer.name + " " + form + ", read in " + reader.name);
                    // A new record with empty comment columns, its moves shown in the reader's
                    // language; what is compared can only come from the text.
                    auto read = filled(game);
                    ApplyRecordComments(*read, text, game.fen);
                    for (int r = 0; r < read->Count(); ++r)
                        EXPECT_EQ(Columns(*read, r), Columns(*written, r)) << "row " << r;
                }
            }
        }
    }
    // The tables and the code page are shared by the whole process, so the GBK setting is put back
    // for the tests that follow.
    SelectNotationTables(0);
    SetNotationCodePage(936);
}

TEST(GameText, MateScoresComeBackAsOneField)
{
    SelectNotationTables(0);
    // Written and read back: the same texts in every column.
    const std::vector<std::vector<std::string>> saved = {
        {"mate 1", "5", "0.25", "?", "?"},       {"mate -3", "12", "1.5", "h0g2", "30"},
        {"-Mate 2", "7", "3", "b0c2", "Mate 4"}, {"Mate", "1", "0", "?", "?"},
        {"+mate 12", "30", "9.75", "?", "?"},
    };
    CRecordModel record;
    // The scores vary in sign, case and number of digits. The bare "Mate" is followed by a tab and
    // "1", and must not take that next column as its distance.
    Fill(record, {{"1.", "h2e2", "炮二平五", saved[0]}, {"", "h9g7", "马８进７", saved[1]}, {"2.", "h0g2", "马二进三", saved[2]},
                  {"", "i9h9", "车９平８", saved[3]}, {"3.", "i0h0", "车一平二", saved[4]}});
    const std::string text = GameMoveLines(record, StartFen);
    // Clears the columns, so that texts left from filling the record cannot pass for texts read
    // back.
    for (int i = 0; i < record.Count(); ++i)
        for (int c = 2; c < kRecordColumns; ++c) record.SetText(i, c, "");
    ApplyRecordComments(record, text, StartFen);
    for (int i = 0; i < record.Count(); ++i) EXPECT_EQ(Columns(record, i), saved[static_cast<std::size_t>(i)]) << "row " << i;

    // Braces that are not a mate score followed by its distance still split
    // at every blank and tab.
    const std::pair<std::string, std::vector<std::string>> others[] = {
        {"mate\t3\t4\t5\t6", {"mate", "3", "4", "5", "6"}},
        {"mate x 4 5 6", {"mate", "x", "4", "5", "6"}},
        {"mated 3 4 5 6", {"mated", "3", "4", "5", "6"}},
        {"checkmate 3 4 5 6", {"checkmate", "3", "4", "5", "6"}},
        {"mate\t-\t4\t5\t6", {"mate", "-", "4", "5", "6"}},
        {"12 mate 3 4 5", {"12", "mate 3", "4", "5", "x"}},
    };
    // Only a blank joins "mate" to its number, and only when "mate" is the whole word. In the last
    // case "mate 3" takes one column, which leaves four fields for five columns, and the fifth
    // keeps its "x".
    for (const auto& [brace, columns] : others) {
        SCOPED_TRACE(brace);
        // Sets all columns back to "x" for each brace, so nothing is carried over from the one
        // before.
        Fill(record, {{"1.", "h2e2", "炮二平五", {"x", "x", "x", "x", "x"}}});
        ApplyRecordComments(record, "1. " + Gbk("炮二平五") + " {" + brace + "}\r\n", StartFen);
        EXPECT_EQ(Columns(record, 0), columns);
    }
}

TEST(GameText, WordsAreCutTo99BytesAndConvertedToUtf8)
{
    SelectNotationTables(0);
    // One byte over the limit. The Chinese word below is over it too: 100 bytes in GBK, 150 in
    // UTF-8.
    const std::string hundred(100, 'w');
    std::string chinese;
    for (int i = 0; i < 50; ++i) chinese += "好";
    const std::string line = "1. 炮二平五 {" + hundred + "\t" + chinese + "\t中}\r\n";
    // 50 characters of two bytes (GBK): 49 whole ones fit in 99 bytes; of
    // three (UTF-8): 33.
    for (const auto& [text, kept] : {std::pair<std::string, int>{Gbk(line), 49}, {line, 33}}) {
        CRecordModel record;
        Fill(record, {{"1.", "h2e2", "炮二平五", {}}});
        ApplyRecordComments(record, text, StartFen);
        // The limit counts the bytes of the text as it stands in the file, before its conversion,
        // and a character that would cross it is left out whole.
        EXPECT_EQ(record.Text(0, 2), std::string(99, 'w'));
        std::string expected;
        for (int i = 0; i < kept; ++i) expected += "好";
        EXPECT_EQ(record.Text(0, 3), expected);
        // The rest of a cut word is skipped: it does not spill into the next column, which still
        // gets its own word.
        EXPECT_EQ(record.Text(0, 4), "中");
    }
}

TEST(GameText, NamePartsStayInsideTheirFolder)
{
    // Path separators become "_" while dots stay, and control characters vanish without a
    // substitute. The limit of 80 counts UTF-8 bytes and never splits a character: 27 characters
    // of three bytes would make 81, so 26 remain, or 78 bytes. The last name starts with a
    // character of four bytes, which QString holds as two units, and leaves room for 76 letters.
    const std::pair<QString, std::string> cases[] = {
        {QStringLiteral("甲"), "甲"},
        {QStringLiteral("../../x"), ".._.._x"},
        {QStringLiteral("a\\b/c"), "a_b_c"},
        {QStringLiteral("a\tb\x01" "c\x7f"), "abc"},
        {QString(300, QLatin1Char('n')), std::string(80, 'n')},
        {QString(27, QChar(0x7532)), [] { std::string s; for (int i = 0; i < 26; ++i) s += "甲"; return s; }()},
        {QString::fromUtf8("\xF0\x9F\x98\x80") + QString(78, QLatin1Char('a')), "\xF0\x9F\x98\x80" + std::string(76, 'a')},
    };
    for (const auto& [name, part] : cases) {
        EXPECT_EQ(FileNamePart(name), part) << name.toStdString();
        // Checked in bytes for each case, since file systems commonly limit a name by its bytes
        // and not its characters.
        EXPECT_LE(FileNamePart(name).size(), kMaxNameBytes);
    }
}

} // namespace
