#include "mxq_file.h"

#include "board.h"
#include "file_bytes.h"
#include "game_header.h"

#include <algorithm>
#include <vector>

namespace {

// GBK texts of the file's markers and of the labels the reader adds.
const char kWin[] = "-\xCA\xA4-";                // -胜-
const char kDraw[] = "-\xBA\xCD-";               // -和-
const char kLoss[] = "-\xB8\xBA-";               // -负-
const char kRating[] = "\xB5\xC8\xBC\xB6\xB7\xD6"; // 等级分
const char kMinutes[] = "\xB7\xD6\xD6\xD3";        // 分钟
const char kPerMove[] = " \xB2\xBD\xCA\xB1";       // " 步时"
const char kCountDown[] = " \xB6\xC1\xC3\xEB";     // " 读秒"
const char kReason[] = "(\xD4\xAD\xD2\xF2\xA3\xBA"; // "(原因："

// A board square from a file digit and a rank letter; anything off the board
// gives square 0, whose move text is never a legal move.
int MxqSquare(char file, char rank)
{
    const int x = file - '0' + 3;
    const int y = rank - 'A' + 3;
    if (x < 3 || x > 11 || y < 3 || y > 12) return 0;
    return y << 4 | x;
}

void ReadResultAndNames(CMxqGameInfo& info, const std::string& text)
{
    if (text.find(kWin) != std::string::npos)
        info.Result = "1-0";
    else if (text.find(kDraw) != std::string::npos)
        info.Result = "1/2-1/2";
    else if (text.find(kLoss) != std::string::npos)
        info.Result = "0-1";
    else
        info.Result = "*";
    // '-' is never a trail byte of a GBK character, so a byte search is safe.
    const std::size_t i = text.find('-');
    if (i == std::string::npos || i == 0) return;
    const std::size_t j = text.find('-', i + 1);
    if (j == std::string::npos) return;
    info.Red = text.substr(0, i);
    info.Black = text.substr(j + 1);
}

} // namespace

bool ParseMxqData(CMxqGameInfo& info, const std::uint8_t* data, std::size_t size, const MxqOptions& opt)
{
    if (opt.rejectLongStrings) {
        // The builder refuses the whole file before taking anything from it.
        for (std::size_t pos = 0; pos < size; pos += 1 + std::size_t{data[pos]})
            if (data[pos] >= 128) return false;
    }
    bool inMoves = false;
    int number = 0;
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t n = data[pos];
        const std::size_t avail = std::min(n, size - pos - 1);
        std::string text(reinterpret_cast<const char*>(data + pos + 1), avail);
        const std::size_t nul = text.find('\0');
        if (nul != std::string::npos) text.resize(nul);

        switch (number) {
        case 0: info.Site = text; break;
        case 1: info.Date = text; break;
        case 2: ReadResultAndNames(info, text); break;
        case 3: info.RedRating = kRating + text; break;
        case 4: info.BlackRating = kRating + text; break;
        case 5: info.TimeControl = text + kMinutes; break;
        case 6: info.TimeControl += kPerMove + text + kMinutes; break;
        case 7: info.TimeControl += kCountDown + text; break;
        case 10: info.reason = kReason + text + ")"; break;
        default: break;
        }

        if (text == "Moves") {
            info.gameText = std::string(StartFen) + " moves";
            inMoves = true;
        } else if (text == "Ends") {
            inMoves = false;
        } else if (inMoves) {
            std::string mv = text;
            for (char& c : mv)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
            if (opt.strictMoves && (mv.size() < 4 || !isDigit(mv[0]) || !isDigit(mv[3]))) {
                inMoves = false;
            } else if (mv.size() >= 5) {
                const MoveCode m = MakeMoveCode(MxqSquare(mv[0], mv[1]), MxqSquare(mv[3], mv[4]));
                info.gameText += ' ';
                info.gameText += MoveToIccs(m);
            }
        }
        pos += 1 + n; // may step past the end: the last string was cut short
        ++number;
    }
    return true;
}

bool ReadMxqFile(CMxqGameInfo& info, const std::string& path, const MxqOptions& opt)
{
    std::vector<std::uint8_t> bytes;
    if (ReadFileBytes(path, kMxqMaxFileBytes, bytes) != FileReadStatus::Ok) return false;
    return ParseMxqData(info, bytes.data(), bytes.size(), opt);
}

void CopyMxqToHeader(const CMxqGameInfo& info, CGameHeader& header)
{
    header.Red = info.Red;
    header.Black = info.Black;
    header.RedTitle = info.RedRating;
    header.BlackTitle = info.BlackRating;
    header.Date = info.Date;
    header.Site = info.Site;
    header.Result = info.Result + info.reason;
    header.TimeControl = info.TimeControl;
    header.gameText = info.gameText;
}
