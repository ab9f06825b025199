/*
 * Turns a folder tree of game files into one game-information book. The paths are gathered first,
 * so that the progress range is known before any file is converted. Each file then becomes one
 * text line, which is replayed on a single reused board and handed to the writer. The writer holds
 * the games in memory, and the output is written only after the loop, so a cancelled run returns
 * before that step.
 */
#include "game_info_build.h"

#include "book_info.h"
#include "book_trace.h"
#include "code_page.h"
#include "game_scan.h"

#include <algorithm>

// The extension is cut only at a dot inside the last path component. For "x/games.d/final" the
// name starts at 10 and the last dot is at 7, so the whole of "final" is kept.
std::string FallbackGameTitle(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    const std::size_t end = dot == std::string::npos || dot < start ? path.size() : dot;
    // File names come as the folder holds them: UTF-8 ones are converted, any
    // other (a collection named in GBK) is taken byte for byte.
    const std::string name = path.substr(start, end - start);
    return ConvertCodePage("特殊对局-", CP_UTF8, CP_GBK) + (IsUtf8Text(name) ? ConvertCodePage(name, CP_UTF8, CP_GBK) : name);
}

// The line begins with the position itself, so the keyword "fen " is put in front for the parser.
void LoadGameLine(CBoardState& board, const std::string& line)
{
    GameTextOptions opt;
    opt.pseudoLegal = true;
    opt.plyLimit = true;
    opt.requireKings = false;
    opt.maxText = 0;
    BoardFromFenMoves(board, ("fen " + line).c_str(), opt);
}

// Whole seconds, the remainder cut off: 1999 ms reads as 1.
std::string GameInfoDoneText(std::int64_t ms)
{
    return "制作开局信息库完成，用时" + std::to_string(ms / 1000) + "秒。";
}

BuildOutcome BuildGameInfoBook(const GameInfoBookSettings& s, IBuildObserver& obs)
{
    using Status = BuildOutcome::Status;
    return RunFolderBuild(s.gameFolder, s.outputPath, s.logPath, [&](BuildOutcome& out) {
        obs.OnPhase(BuildPhase::GameInfo);
        ScanContext collect;
        collect.observer = &obs;
        collect.problems = &out.problems;
        std::vector<std::string> files;
        CollectGameFiles(s.gameFolder, collect, files);
        // The collecting call returns nothing; this flag alone tells a partial list from a full
        // one.
        if (collect.cancelled) return Status::Cancelled;
        out.files = files.size();
        // Clamped, since the observer takes an int and a larger count would not fit.
        obs.OnProgressRange(static_cast<int>(std::min<std::size_t>(files.size(), 0x7FFFFFFF)));
        obs.OnProgress(0);

        BookInfoWriter writer;
        auto board = std::make_unique<CBoardState>();
        std::string reason;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (obs.CancelRequested()) return Status::Cancelled;
            const std::string& path = files[i];
            DebugTrace((path + "\n").c_str());
            std::string title;
            const std::string line = ConvertGameFile(path, &title, &reason);
            if (line.empty()) {
                out.problems.push_back({path, reason});
            } else {
                // The title is empty when a player or the date is missing.
                if (title.empty()) title = FallbackGameTitle(path);
                LoadGameLine(*board, line);
                // 64-bit: twice a large length must not wrap.
                if (board->moveCount > 2 * static_cast<std::int64_t>(s.minGameLength) &&
                    writer.AddGame(BookInfoResultFromLine(line), title, *board) ==
                        BookInfoWriter::AddStatus::TooManyGames) {
                    // Game numbers are 16 bits wide: the rest stays out.
                    out.notice = "对局信息库最多收录" + std::to_string(kBookInfoMaxGames) + "局，其余" +
                                 std::to_string(files.size() - i) + "个文件未读取。";
                    // Ends the loop, not the build: the games stored so far are still written. The
                    // count in the notice includes the current file, whose game was not taken:
                    // with 10 files and i = 7 it says 3.
                    break;
                }
            }
            obs.OnProgress(static_cast<int>(std::min<std::size_t>(i + 1, 0x7FFFFFFF)));
            obs.OnStatusText(std::to_string(writer.GameCount()) + "/" + std::to_string(i) + "/" +
                             std::to_string(files.size()));
        }
        out.games = writer.GameCount();
        out.records = writer.GameCount();
        if (obs.CancelRequested()) return Status::Cancelled;
        std::string error;
        if (!writer.WriteFile(s.outputPath, &error)) {
            out.error = WriteFailureText(s.outputPath, error);
            return Status::Failed;
        }
        return Status::Done;
    });
}
