// The engine protocol: the commands we send and the parsing of the engine's
// "info" and "bestmove" replies into listener calls.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "book_trace.h"
#include "engine_process.h"
#include "movegen.h"

namespace {

// substr limits itself to the text's length, so a text shorter than the prefix simply compares
// unequal.
bool Starts(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Tokens of a reply line, split at blanks (and tabs).
std::vector<std::string_view> SplitTokens(std::string_view line)
{
    // The tokens are views into `line`, not copies, so they are valid only while the caller's
    // characters stay alive and unchanged.
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        // Trailing blanks bring the scan to the end with nothing taken; the test keeps an empty
        // token out of the list.
        if (i > start)
            tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// A decimal integer with an optional sign at the token's start, 0 when there
// is none. Huge values saturate at +-INT_MAX, so negating one stays in range.
int TokenInt(std::string_view t)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        value = value * 10 + (t[i] - '0');
        // Limiting after each digit keeps the next multiplication within long long, however many
        // digits follow. "3000000000" is 300000000 after nine digits, and the tenth makes it
        // 2147483647.
        if (value > INT_MAX)
            value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

// Only the first character after an optional sign is tested, so "3" and "-3" pass while "nodes"
// and a lone "-" do not.
bool LooksNumeric(std::string_view t)
{
    std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    return i < t.size() && t[i] >= '0' && t[i] <= '9';
}

// Only the first four characters are read and the rest of the token is ignored. A shorter token
// gives 0, which the callers treat as no move.
MoveCode TokenMove(std::string_view t)
{
    char text[5] = {0, 0, 0, 0, 0};
    if (t.size() < 4)
        return 0;
    // A view has no terminating zero of its own; the fifth byte of `text` supplies it.
    std::memcpy(text, t.data(), 4);
    return IccsToMove(text);
}

// Cuts the text to fit and always terminates it. `size` must be at least 1, because size - 1 would
// wrap at 0.
void CopyText(char* out, std::size_t size, std::string_view text)
{
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace

// ---------------------------------------------------------------- commands

void FormatPositionCommand(const CBoardState& record, std::string& out)
{
    const int count = std::clamp(record.moveCount, 0, kMaxHistory);
    if (count == 0) {
        out = "position fen " + BoardToFen(record) + " - - 0 1";
        return;
    }
    // Take moves back until the last capture has been taken back (or none is left).
    CBoardState scratch = record;
    // `first` becomes the index of the earliest move to send; `capture` stays -1 when no capture
    // is found.
    int first = 0;
    int capture = -1;
    while (scratch.moveCount > 0) {
        const int index = scratch.moveCount - 1;
        const BoardMoveRecord& h = scratch.history[index];
        // Read before the undo, because h refers into scratch, which the undo changes.
        const bool captured = h.captured != 0;
        if (!BoardUndoMove(scratch, MakeMoveCode(h.src, h.dst)))
            break; // a damaged record: start from where taking back stopped
        // With ten moves and the last capture at index 6, moves 9, 8, 7 and 6 are taken back. The
        // FEN then shows the board just before the capture, and moves 6 to 9 follow it. Positions
        // from before a capture cannot recur after it, so the earlier moves are not needed for
        // repetitions.
        first = index;
        if (captured) {
            capture = index;
            break;
        }
    }
    char number[16];
    // A capture at index 6 gives move number 4. Without a capture, -1 / 2 truncates to 0 and the
    // number is 1.
    std::snprintf(number, sizeof number, "%d", capture / 2 + 1);
    out = "position fen " + BoardToFen(scratch) + " - - 0 " + number + " moves";
    // Each move takes five characters: a blank and four of move text.
    out.reserve(out.size() + 5 * static_cast<std::size_t>(count - first));
    for (int i = first; i < count; ++i) {
        out += ' ';
        // Read from `record`, since these moves have been taken back in scratch.
        out += MoveToIccs(MakeMoveCode(record.history[i].src, record.history[i].dst));
    }
}

std::string FormatPositionCommand(const CBoardState& record)
{
    std::string out;
    FormatPositionCommand(record, out);
    return out;
}

// Unlike the position command, this lists the moves from the start of the game and does not cut at
// captures.
std::string FormatGameMovesText(const std::string& startFen, const CBoardState& record)
{
    const int count = std::clamp(record.moveCount, 0, kMaxHistory);
    char number[16];
    std::snprintf(number, sizeof number, "%d", count / 2 + 1);
    std::string out = "fen " + startFen + " - - 0 " + number + " moves";
    for (int i = 0; i < count; ++i) {
        out += ' ';
        out += MoveToIccs(MakeMoveCode(record.history[i].src, record.history[i].dst));
    }
    return out;
}

std::string CEngineProcess::FormatGameMovesText(const CBoardState& record) const
{
    // The leading :: is needed: inside the class the member's name hides the free function.
    return ::FormatGameMovesText(m_startFen, record);
}

void CEngineProcess::SendEngineCommandLine(const std::string& text)
{
    // The trailing blank matters: a bare "go" gets no set-up and is sent as it stands.
    if (Starts(text, "go ")) {
        m_currMoveIndex = 0;
        m_depth = 0;
        m_ponderMove = 0;
        // While this is 0, a "depth" report produces no progress record, so the previous search's
        // move cannot appear in the new one.
        m_bestMove = 0;
        m_nps = 0;
        m_nodes = 0; // else the first speed figure of a search uses the last search's count
        g_bPondering = false;
        g_bInfiniteSearch = false;
        m_goTick = EngineTickCount();
        CMoveList legal;
        // Counts moves on m_engineBoard, so the owner must have brought that board up to date
        // before sending "go ".
        GenerateLegalMoves(legal, m_engineBoard);
        m_legalMoveCount = legal.count;
        // Tested before " infinite" because pondering sets both flags: a ponder search has no time
        // limit until SendPonderHit clears them.
        if (text.find(" ponder") != std::string::npos) {
            g_bPondering = true;
            g_bInfiniteSearch = true;
        } else if (text.find(" infinite") != std::string::npos) {
            g_bInfiniteSearch = true;
        }
        if (m_clearThinkList)
            m_clearThinkList(); // synchronous: the list is empty before the first info line
        // Must go out before the "go " line below, or the engine would search the position it was
        // given earlier.
        WriteEngineLine(FormatPositionCommand(m_engineBoard));
        // A search only runs in an engine that runs; otherwise nothing would end it.
        if (m_bRunning)
            m_bThinking = 1;
    }
    WriteEngineLine(text);
}

void CEngineProcess::SendNewGame()
{
    if (!m_bRunning)
        return;
    CTickLogger trace("new", 0);
    // The three lines are sent without waiting for replies. Answers such as "readyok" arrive later
    // as ordinary lines, which DispatchEngineLine passes over.
    WriteEngineLine("uci");
    WriteEngineLine("ucinewgame");
    WriteEngineLine("isready");
}

void CEngineProcess::SendPonderHit()
{
    // Only the flags change: m_bThinking and m_goTick stay, so elapsed times still count from the
    // "go " that began the ponder search.
    g_bPondering = false;
    g_bInfiniteSearch = false;
    WriteEngineLine("ponderhit");
}

bool CEngineProcess::PostBookBestMove(MoveCode move)
{
    // During a stop, this line would be taken for the engine's final "bestmove" and end the wait
    // too early.
    if (!m_bRunning || m_bStopping)
        return false;
    PostEvent(EngineEventKind::Line, "bestmove " + MoveToIccs(move), m_serial.load());
    return true;
}

// ---------------------------------------------------------------- replies

void CEngineProcess::OnEngineLine(const EngineEvent& event)
{
    if (event.kind != EngineEventKind::Line)
        return;
    // Comes before the early returns because dropped lines count too; otherwise they would use up
    // the reader's limit and it would stop reading for good.
    NoteLineHandled();
    if (m_readerStopped.load())
        return;
    if (event.serial != m_serial.load())
        return; // from an engine that has since been quit or restarted
    DispatchEngineLine(event.text.c_str());
}

void CEngineProcess::DispatchEngineLine(const char* line)
{
    if (!line)
        return;
    const std::string_view text(line);
    // A bare "bestmove" also ends the search (it carries no move, so no call).
    const bool bestMove = Starts(text, "bestmove ") || text == "bestmove";
    // The abandoned search's reports and move never reach the listener. Its "bestmove" only clears
    // the search flags; m_bStopping is left as it is.
    if (m_bStopping) {
        if (bestMove) {
            m_bThinking = 0;
            g_bInfiniteSearch = false;
            g_bPondering = false;
        }
        return;
    }
    if (Starts(text, "info ")) {
        ParseEngineInfo(line);
    } else if (bestMove) {
        // The flags are cleared before the listener is called, so a search it starts from the
        // callback keeps the flags that search sets.
        g_bInfiniteSearch = false;
        g_bPondering = false;
        m_bThinking = 0;
        ParseBestMove(line);
    }
}

void CEngineProcess::ParseEngineInfo(const char* line)
{
    if (!line)
        return;
    // Keys take effect from left to right: a "pv" record carries the depth, score and bound read
    // before it, and values the line does not repeat keep their last reading.
    const std::vector<std::string_view> tokens = SplitTokens(line);
    const std::size_t count = tokens.size();
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    auto elapsedNow = [this] { return static_cast<double>(EngineTickCount() - m_goTick); };
    auto speed = [this](double elapsed) {
        // The engine's own figure comes first. Without one, nodes per millisecond equals thousands
        // per second: 50000 nodes in 250 ms give 200. Below 1 ms the result is 0, which avoids
        // dividing by zero.
        if (m_nps > 0)
            return m_nps / 1024;
        return elapsed >= 1.0 ? static_cast<int>(m_nodes / elapsed) : 0;
    };

    // Reset for each line, so a score without a bound word counts as exact.
    m_bound = 0;
    std::size_t i = 1;
    while (i < count) {
        const std::string_view key = tokens[i];
        // A key at the very end of a line has no value and is passed over.
        const bool hasValue = i + 1 < count;
        if (key == "string") {
            break; // free text to the end of the line, never keywords
        } else if (key == "upperbound") {
            m_bound = 2;
        } else if (key == "lowerbound") {
            m_bound = 1;
        } else if (key == "time" && hasValue) {
            // Only the time changes here; the other fields still hold what the last "currmove"
            // stored.
            m_progress.elapsedMs = TokenInt(tokens[++i]);
            if (m_listener)
                m_listener->OnEngineCurrMove(&m_progress);
        } else if (key == "nodes" && hasValue) {
            m_nodes = TokenInt(tokens[++i]);
        } else if (key == "nps" && hasValue) {
            m_nps = TokenInt(tokens[++i]);
        } else if (key == "depth" && hasValue) {
            m_depth = TokenInt(tokens[++i]);
            m_currMoveIndex = 0;
            // Needs a move from a "pv" line of this search, so the first depth reports stay
            // silent.
            if (m_bestMove != 0) {
                // A fresh record; large, so kept off the stack.
                auto fresh = std::make_unique<EngineProgressRecord>();
                EngineProgressRecord& record = *fresh;
                const double elapsed = elapsedNow();
                record.depth = m_depth;
                record.move = m_bestMove;
                record.elapsedMs = elapsed;
                record.currMoveIndex = 0;
                record.legalMoveCount = m_legalMoveCount;
                record.knps = elapsed >= 1.0 ? static_cast<int>(m_nodes / elapsed) : 0;
                record.board = m_engineBoard;
                if (m_listener)
                    m_listener->OnEngineCurrMove(&record);
            }
        } else if (key == "score" && hasValue) {
            std::string_view value = tokens[++i];
            if (value == "cp") {
                // "score cp N": the number after "cp" is the score.
                if (i + 1 >= count)
                    break;
                value = tokens[++i];
            }
            // Leaving out the first letter matches both "mate" and "Mate".
            if (value.find("ate") != std::string_view::npos) {
                // A mate score keeps the engine's own text: "mate 3".
                std::string mate(value);
                // The next token is taken only when it is a number; otherwise it may be the next
                // keyword and must stay for the loop.
                if (i + 1 < count && LooksNumeric(tokens[i + 1])) {
                    mate += ' ';
                    mate += tokens[++i];
                }
                CopyText(m_scoreText, sizeof m_scoreText, mate);
            } else {
                int score = TokenInt(value);
                // With black to move, "score cp 35" is shown as -35. Mate text is not turned
                // round, so the record also carries the side.
                if (m_engineBoard.side == 1)
                    score = -score; // scores are shown from red's side
                std::snprintf(m_scoreText, sizeof m_scoreText, m_scoreFormat, score);
            }
        } else if (key == "currmove" && hasValue) {
            const MoveCode move = TokenMove(tokens[++i]);
            ++m_currMoveIndex;
            const double elapsed = elapsedNow();
            m_progress.depth = m_depth;
            m_progress.move = move;
            m_progress.elapsedMs = elapsed;
            m_progress.currMoveIndex = m_currMoveIndex;
            m_progress.legalMoveCount = m_legalMoveCount;
            m_progress.knps = speed(elapsed);
            m_progress.board = m_engineBoard;
            if (m_listener)
                m_listener->OnEngineCurrMove(&m_progress);
        } else if (key == "pv" && hasValue) {
            EngineInfoRecord info;
            std::memset(&info, 0, sizeof info);
            // The line's moves up to the first token that is no move text, at most 256.
            int n = 0;
            // Stopping at 256 moves leaves element 256 free for the closing 0.
            for (std::size_t j = i + 1; j < count && n < 256; ++j) {
                const MoveCode move = TokenMove(tokens[j]);
                if (move == 0)
                    break;
                info.pv[n++] = move;
            }
            info.pv[n] = 0;
            info.pvCount = n;
            // These feed later "depth" reports; a "pv" without a readable move clears them.
            m_bestMove = n > 0 ? info.pv[0] : 0;
            m_ponderMove = n > 1 ? info.pv[1] : 0;
            const double elapsed = elapsedNow();
            info.elapsedMs = elapsed;
            info.depth = m_depth;
            info.bound = m_bound;
            info.knps = speed(elapsed);
            CopyText(info.score, sizeof info.score, m_scoreText);
            info.keyLo = static_cast<std::uint32_t>(m_engineBoard.key);
            info.keyHi = static_cast<std::uint32_t>(m_engineBoard.key >> 32);
            info.side = m_engineBoard.side;
            if (m_listener)
                m_listener->OnEngineInfo(&info);
            break; // the rest of the line was the line's moves
        }
        ++i;
    }
}

void CEngineProcess::ParseBestMove(const char* line)
{
    // Cleared first, so a "bestmove" without a move leaves no old moves behind.
    m_ponderMove = 0;
    m_bestMove = 0;
    if (!line)
        return;
    const std::vector<std::string_view> tokens = SplitTokens(line);
    if (tokens.size() < 2)
        return;
    const MoveCode best = TokenMove(tokens[1]);
    MoveCode ponder = 0;
    bool check = false;
    // "ponder" and "check" may come in either order; a "ponder" with nothing after it leaves the
    // move 0.
    for (std::size_t i = 2; i < tokens.size(); ++i) {
        if (tokens[i] == "ponder") {
            if (i + 1 < tokens.size())
                ponder = TokenMove(tokens[++i]);
        } else if (tokens[i] == "check") {
            check = true;
        }
    }
    if (m_listener)
        m_listener->OnEngineBestMove(best, ponder, check);
    m_bestMove = 0;
    m_ponderMove = 0;
    // Cleared after the listener returns, so the finished search's score text can still be read
    // during the call.
    m_scoreText[0] = '\0';
}
