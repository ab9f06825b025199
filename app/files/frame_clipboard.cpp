// The main window and the desktop clipboard: copy the position, the game or
// its move line; paste a position or a game; and keep Paste enabled exactly
// while the clipboard holds something pastable, following every change of
// the clipboard (also by other programs).
#include "main_frame.h"

#include "clipboard_text.h"
#include "codepage.h"
#include "game_header.h"
#include "program_text.h"
#include "record_export.h"
#include "res_strings.h"
#include "resource_ids.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The clipboard's text without white space at either end: UTF-8 as it is
// (the game readers take UTF-8 in either script), other bytes as the
// program's own text; empty when there is none or it is too large to be a
// game.
std::string ClipboardGameText()
{
    std::string text = GetClipboardBytes(CP_UTF8, kMaxPgnFileSize);
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && IsBlank(text[begin])) ++begin;
    return text.substr(begin, end - begin);
}

bool IsPastableFen(const std::string& text)
{
    CBoardState probe;
    return BoardFromFen(probe, text.c_str());
}

// A game of PGN text with a usable FEN tag (the text's terminating zero is
// part of what is parsed).
bool ParsePastedGame(CGameHeader& header, const std::string& text)
{
    return ParsePgnText(header, text.c_str(), text.size() + 1);
}

// A game text of no moves at all ("<fen> moves ").
bool HasNoMoves(const CGameHeader& header)
{
    const std::size_t at = header.gameText.find(" moves");
    return at == std::string::npos || header.gameText.find_first_not_of(' ', at + 6) == std::string::npos;
}

} // namespace

void CMainFrame::JoinClipboardChain()
{
    TraceStep("frame:JoinClipboardChain");
    if (QClipboard* c = QGuiApplication::clipboard())
        connect(c, &QClipboard::dataChanged, this, [this] { CheckClipboard(); });
    CheckClipboard();
}

void CMainFrame::LeaveClipboardChain()
{
    TraceStep("frame:LeaveClipboardChain");
    if (QClipboard* c = QGuiApplication::clipboard()) disconnect(c, &QClipboard::dataChanged, this, nullptr);
}

void CMainFrame::CheckClipboard()
{
    m_canPaste = 0;
    const std::string text = ClipboardGameText();
    if (text.empty()) return;
    CGameHeader header;
    m_canPaste = IsPastableFen(text) || ParsePastedGame(header, text) ? 1 : 0;
}

void CMainFrame::OnCopyFen() { SetClipboardBytes(BoardToFen(m_game), ProgramCodePage()); }

void CMainFrame::OnCopyGame() { SetClipboardBytes(BuildGameText(), ProgramCodePage()); }

void CMainFrame::OnCopyMoves()
{
    SetClipboardBytes(m_engine.FormatGameMovesText(m_engine.m_engineBoard), ProgramCodePage());
}

void CMainFrame::OnPaste()
{
    std::string text = ClipboardGameText();
    if (text.empty()) return;
    if (IsPastableFen(text)) {
        ArchiveLastGame();
        SetPosition(text.c_str());
        SaveLastGame();
        return;
    }
    CGameHeader header;
    if (!ParsePastedGame(header, text)) return;
    // GBK or Big5 offered as Latin-1 (X11's STRING) arrives as Latin-1
    // characters: read by their bytes when the text gives no moves.
    std::string bytes;
    CGameHeader fromBytes;
    if (HasNoMoves(header) && Latin1TextBytes(text, bytes) && ParsePastedGame(fromBytes, bytes) && !HasNoMoves(fromBytes)) {
        header = fromBytes;
        text = bytes;
    }
    // Text whose characters could not be read (bytes in a code page the
    // program does not read, or lost before they reached the clipboard)
    // gives no moves: said as for a game file that does not read, and the
    // game stays.
    if (HasNoMoves(header) && HasUnreadableText(text)) {
        ShowFileMessage(this, QMessageBox::Critical, QString(), ResString(IDS_PGN_PARSE_ERROR));
        return;
    }
    ArchiveLastGame();
    SetPosition(header.gameText.c_str());
    LoadRecordComments(text);
    // Kept at once, like a pasted position: a crash before the next move
    // would lose it otherwise.
    SaveLastGame();
}
