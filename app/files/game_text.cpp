#include "game_text.h"

#include "code_page.h"
#include "notation.h"
#include "program_text.h"

#include <QFile>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Converts many texts between UTF-8 and the program's code page with one
// conversion: joined by 0 bytes, converted, split again. A text holding a 0
// byte itself would shift the pieces; then each is converted alone.
std::vector<std::string> ConvertAll(const std::vector<std::string>& texts, bool toProgram)
{
    std::string joined;
    std::size_t total = 0;
    for (const std::string& t : texts) total += t.size() + 1;
    joined.reserve(total);
    for (const std::string& t : texts) {
        joined += t;
        joined += '\0';
    }
    const std::string converted = toProgram ? Utf8ToProgram(joined) : ProgramToUtf8(joined);
    std::vector<std::string> out;
    out.reserve(texts.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t end = converted.find('\0', from);
        if (end == std::string::npos) break;
        out.emplace_back(converted, from, end - from);
        from = end + 1;
    }
    if (out.size() == texts.size() && from == converted.size()) return out;
    out.clear();
    for (const std::string& t : texts) out.push_back(toProgram ? Utf8ToProgram(t) : ProgramToUtf8(t));
    return out;
}

bool IsWordSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// "mate", "Mate", "-mate", "+Mate" and the like: the first word of an
// engine's mate score.
bool IsMateWord(const std::string& word)
{
    std::size_t i = !word.empty() && (word[0] == '-' || word[0] == '+') ? 1 : 0;
    if (word.size() != i + 4) return false;
    for (const char c : std::string("mate"))
        if (std::tolower(static_cast<unsigned char>(word[i++])) != c) return false;
    return true;
}

// A mate score is kept as the engine sent it, "mate 3", with a blank inside;
// the columns around it are cut by tabs. When the word ending at end is a
// mate word and blanks (no tab) and a number follow, the end of that number:
// score and distance make one field. Otherwise end.
std::size_t MateScoreEnd(const std::string& text, std::size_t begin, std::size_t end)
{
    if (!IsMateWord(text.substr(begin, end - begin))) return end;
    std::size_t p = end;
    while (p < text.size() && text[p] == ' ') ++p;
    if (p == end) return end;
    std::size_t digit = p < text.size() && (text[p] == '-' || text[p] == '+') ? p + 1 : p;
    if (digit >= text.size() || text[digit] < '0' || text[digit] > '9') return end;
    while (p < text.size() && !IsWordSpace(text[p])) ++p;
    return p;
}

// At most max bytes of a word (program text, or UTF-8 with utf8), not ending
// inside a character.
std::string CutWord(const std::string& word, std::size_t max, bool utf8)
{
    if (word.size() <= max) return word;
    if (utf8) {
        std::size_t end = max;
        while (end > 0 && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) --end;
        return word.substr(0, end);
    }
    std::size_t i = 0;
    while (i < max) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        const std::size_t len = (c >= 0x81 && c <= 0xFE && i + 1 < word.size()) ? 2 : 1;
        if (i + len > max) break;
        i += len;
    }
    return word.substr(0, i);
}

// Columns 2 to 6 of a brace the program wrote (AnalysisComment): five
// fields cut at tabs, a column 5 of "?" written as " \t?", each without white
// space at its ends; an empty field is an empty column. No fields when the
// brace has another form.
std::vector<std::string> WrittenColumns(const std::string& brace)
{
    std::vector<std::string> fields;
    for (std::size_t from = 0;;) {
        const std::size_t tab = brace.find('\t', from);
        fields.push_back(brace.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos || fields.size() > 6) break;
        from = tab + 1;
    }
    if (fields.size() == 6 && fields[3] == " " && fields[4] == "?") fields.erase(fields.begin() + 3);
    if (fields.size() != 5) return {};
    for (std::string& f : fields) {
        std::size_t b = 0, e = f.size();
        while (b < e && IsWordSpace(f[b])) ++b;
        while (e > b && IsWordSpace(f[e - 1])) --e;
        f = f.substr(b, e - b);
    }
    return fields;
}

// Lines of a text cut at LF (each keeps its CR); when that gives one line,
// cut at CR instead. Empty lines are dropped.
std::vector<std::string> SplitLines(const std::string& text)
{
    auto split = [&](char at) {
        std::vector<std::string> lines;
        std::size_t from = 0;
        while (from <= text.size()) {
            std::size_t end = text.find(at, from);
            if (end == std::string::npos) end = text.size();
            if (end > from) lines.emplace_back(text, from, end - from);
            from = end + 1;
        }
        return lines;
    };
    std::vector<std::string> lines = split('\n');
    if (lines.size() == 1) lines = split('\r');
    return lines;
}

// The move a saved game's line names, as ICCS ("h2e2"), read on the position
// fen: the word before the line's "{" (without a move number joined to it or
// an annotation after it), in Chinese notation of either script and code
// page (UTF-8 with utf8) or as coordinates ("H2-E2"). Empty when the line
// names none.
std::string LineMove(const std::string& line, const std::string& fen, bool utf8)
{
    const std::size_t open = line.find('{');
    if (open == std::string::npos || open == 0) return {};
    std::size_t end = open;
    while (end > 0 && IsWordSpace(line[end - 1])) --end;
    while (end > 0 && (line[end - 1] == '!' || line[end - 1] == '?')) --end;
    std::size_t begin = end;
    while (begin > 0 && !IsWordSpace(line[begin - 1]) && line[begin - 1] != '.') --begin;
    if (begin == end || end - begin > 32) return {};
    std::string word = line.substr(begin, end - begin);
    if (word.size() == 5 && word[2] == '-') {
        std::string iccs;
        for (char c : word)
            if (c != '-') iccs += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return iccs;
    }
    if (utf8) {
        std::string gbk;
        if (!ConvertCodePageExactly(word, CP_UTF8, CP_GBK, gbk)) return {};
        word = std::move(gbk);
    }
    return ChineseMovesToIccs(fen.c_str(), word.c_str());
}

bool HasNonAscii(const std::string& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

std::string Stamp(std::time_t t, const char* yearFormat)
{
    std::tm tm{};
    if (!localtime_r(&t, &tm)) tm = std::tm{};
    char buf[64];
    std::string format = std::string(yearFormat) + "-%02d-%02d %02d_%02d_%02d";
    std::snprintf(buf, sizeof buf, format.c_str(), tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

} // namespace

std::string AnalysisComment(const RecordRow& row)
{
    const std::string& review = row.columns[5];
    return row.columns[2] + '\t' + row.columns[3] + '\t' + row.columns[4] + '\t' + (review == "?" ? " \t?" : review) +
           '\t' + row.columns[6];
}

std::string GameMoveLines(const CRecordModel& record, const std::string& startFen)
{
    // Column 0 and the comment of every row in one conversion.
    std::vector<std::string> utf8;
    utf8.reserve(static_cast<std::size_t>(record.Count()) * 2);
    for (int i = 0; i < record.Count(); ++i) {
        utf8.push_back(record.Row(i).columns[0]);
        utf8.push_back(AnalysisComment(record.Row(i)));
    }
    const std::vector<std::string> texts = ConvertAll(utf8, true);

    CBoardState board;
    BoardFromFen(board, startFen.c_str());
    std::string out;
    out.reserve(texts.size() * 24);
    for (int i = 0; i < record.Count() && static_cast<std::size_t>(2 * i + 1) < texts.size(); ++i) {
        const MoveCode move = record.Row(i).move;
        out += texts[static_cast<std::size_t>(2 * i)];
        out += ' ';
        out += MoveListToText(board, &move, 1, nullptr, true);
        out += " {";
        out += texts[static_cast<std::size_t>(2 * i + 1)];
        out += "}\r\n";
        BoardMakeMove(board, move);
    }
    return out;
}

void ApplyRecordComments(CRecordModel& record, std::string text, const std::string& startFen)
{
    if (record.Count() == 0) return;
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    const bool utf8 = HasNonAscii(text) && IsUtf8Text(text);
    const std::vector<std::string> lines = SplitLines(text);

    // The first line is the first that names row 0's move from the start
    // position, whatever language, script or code page wrote it.
    CBoardState board;
    if (!BoardFromFen(board, startFen.c_str())) return;
    const std::string fen = BoardToFen(board);
    const std::string move = MoveToIccs(record.Row(0).move);
    std::size_t first = 0;
    while (first < lines.size() && LineMove(lines[first], fen, utf8) != move) ++first;
    if (first == lines.size()) return;

    // The words of each row's brace, converted together.
    std::vector<std::pair<int, int>> cells; // row, column
    std::vector<std::string> words;
    for (int i = 0; i < record.Count() && first + static_cast<std::size_t>(i) < lines.size(); ++i) {
        const std::string& line = lines[first + static_cast<std::size_t>(i)];
        const std::size_t open = line.find('{');
        if (open == std::string::npos || open == 0) continue;
        std::string brace = line.substr(open);
        const std::size_t close = brace.find('}');
        if (close == std::string::npos || close == 0) continue;
        const std::vector<std::string> fields = WrittenColumns(brace.substr(1, close - 1));
        for (std::size_t j = 0; j < fields.size(); ++j) {
            words.push_back(CutWord(fields[j], kMaxCommentWord, utf8));
            cells.emplace_back(i, static_cast<int>(j) + 2);
        }
        if (!fields.empty()) continue;
        std::string inner;
        inner.reserve(brace.size());
        for (char c : brace)
            if (c != '{' && c != '}') inner += c;
        std::size_t p = 0;
        for (int j = 0; j < 5; ++j) {
            while (p < inner.size() && IsWordSpace(inner[p])) ++p;
            if (p >= inner.size()) break;
            std::size_t end = p;
            while (end < inner.size() && !IsWordSpace(inner[end])) ++end;
            end = MateScoreEnd(inner, p, end);
            words.push_back(CutWord(inner.substr(p, end - p), kMaxCommentWord, utf8));
            cells.emplace_back(i, j + 2);
            p = end;
        }
    }
    const std::vector<std::string> texts = utf8 ? words : ConvertAll(words, false);
    const bool redraw = record.RedrawOn();
    record.SetRedraw(false);
    for (std::size_t k = 0; k < cells.size() && k < texts.size(); ++k)
        record.SetText(cells[k].first, cells[k].second, texts[k]);
    record.SetRedraw(redraw);
}

std::string FormatTimeStamp(std::time_t t) { return Stamp(t, "%04d"); }

std::string FormatTimeStamp() { return FormatTimeStamp(ProgramNow()); }

std::string FileNamePart(const QString& name)
{
    std::string out;
    for (int i = 0; i < name.size();) {
        const int len = name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate() ? 2 : 1;
        QString ch = name.mid(i, len);
        i += len;
        const char16_t u = ch[0].unicode();
        if (len == 1 && (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))) continue;
        if (ch == QLatin1String("/") || ch == QLatin1String("\\")) ch = QStringLiteral("_");
        const QByteArray bytes = QFile::encodeName(ch);
        if (out.size() + static_cast<std::size_t>(bytes.size()) > kMaxNameBytes) break;
        out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return out;
}

std::string ArchiveFileName(const QString& red, const QString& black, std::time_t t, const std::string& suffix)
{
    return FileNamePart(red) + "-" + FileNamePart(black) + "-" + Stamp(t, "%d") + suffix + ".pgn";
}

std::string ExportFileName(const QString& red, const QString& word, const QString& black, std::time_t t)
{
    return FileNamePart(red) + "-" + FileNamePart(word) + "-" + FileNamePart(black) + " " + FormatTimeStamp(t) + ".pgn";
}
