// Commands from a peer program: another program of the same user sets up a
// position for the computer to play and enters the opponent's moves; it gets
// back every computer move and every engine search line. The texts travel
// over the local socket of CPeerChannel, one packet a text.
//
// Received texts wait in m_copyDataQueue and run one at a time, each from its
// own posted "PROCESS_COPY_DATA": never inside another command (a position
// restarts the engine, whose waits let posted messages through) and never
// while the engine is being stopped (the stop posts the message again).
#include "main_frame.h"
#include "peer_channel.h"

#include "game_plugs.h"
#include "messages.h"
#include "res_strings.h"
#include "resource_ids.h"


#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// While this many texts wait, the sockets are not read: the kernel holds the
// rest and the peer's send waits.
constexpr std::size_t kPeerQueueBound = 64;

const char kFenPrefix[] = "< FEN ";
const char kMovePrefix[] = "< MOVE ";

CMainFrame* g_peerFrame = nullptr;

void EraseAll(std::string& text, const char* what)
{
    const std::size_t n = std::strlen(what);
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, n);
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

}  // namespace

unsigned RegisterProcessCopyDataMessage() { return RegisterWindowMessage("PROCESS_COPY_DATA"); }

void CMainFrame::StartPeerChannel()
{
    TraceStep("frame:peer-channel");
    MapMessage(RegisterProcessCopyDataMessage(), [this](const CMessage&) { OnProcessCopyData(); });
    g_peerFrame = this;
    GameControllerPlugs().sendMoveToPeer = [](MoveCode move) {
        if (g_peerFrame) g_peerFrame->SendMoveToPeer(move);
    };
    GameControllerPlugs().sendLineToPeer = [](const std::string& line) {
        if (g_peerFrame) g_peerFrame->SendLineToPeer(line);
    };
    m_peerChannel = new CPeerChannel(this);
    m_peerChannel->SetPacketHandler([this](int sender, const std::string& packet) { OnCopyData(sender, packet); });
    if (!m_peerChannel->Start()) {
        std::cerr << "kovelmora: no peer channel: " << m_peerChannel->Error() << '\n';
        delete m_peerChannel;
        m_peerChannel = nullptr;
    }
}

void CMainFrame::StopPeerChannel()
{
    if (g_peerFrame == this) {
        g_peerFrame = nullptr;
        GameControllerPlugs().sendMoveToPeer = nullptr;
        GameControllerPlugs().sendLineToPeer = nullptr;
    }
    delete m_peerChannel;
    m_peerChannel = nullptr;
}

void CMainFrame::OnCopyData(int sender, const std::string& packet)
{
    m_peerWnd = sender;
    m_copyDataQueue.push_back(packet.substr(0, packet.find('\0')));
    if (m_copyDataQueue.size() == 1) PostMessage(this, RegisterProcessCopyDataMessage());
    if (m_copyDataQueue.size() >= kPeerQueueBound && m_peerChannel) m_peerChannel->SetReading(false);
}

void CMainFrame::OnProcessCopyData()
{
    // A command's own waits let this message through: the command that runs
    // finishes first and then posts it again.
    if (EngineStopping() || m_peerCommandRunning || m_closing) return;
    if (m_copyDataQueue.empty()) return;
    std::string text = std::move(m_copyDataQueue.front());
    m_copyDataQueue.pop_front();
    if (m_peerChannel && !m_peerChannel->IsReading() && m_copyDataQueue.size() < kPeerQueueBound)
        m_peerChannel->SetReading(true);

    m_peerCommandRunning = true;
    if (text.find(kFenPrefix) != std::string::npos) {
        EraseAll(text, kFenPrefix);
        if (text.size() >= 4) {
            text.resize(text.size() - 2);  // " >"
            const char side = text.back();
            text.resize(text.size() - 2);  // " w" or " b"
            ArchiveLastGame();
            SetPosition(text.c_str());
            if (side == 'w') {
                m_computerRed = 0;
                OnComputerRed();
                if (m_pBoardView) m_pBoardView->SetBoardFlipped(false);
            } else if (side == 'b') {
                m_computerBlack = 0;
                OnComputerBlack();
                if (m_pBoardView) m_pBoardView->SetBoardFlipped(true);
            }
        }
    } else if (text.find(kMovePrefix) != std::string::npos) {
        EraseAll(text, kMovePrefix);
        if (text.size() >= 6) OnUserMove(IccsToMove(text.substr(2, 4).c_str()));  // PlayMove refuses illegal ones
    }
    m_peerCommandRunning = false;

    if (!m_copyDataQueue.empty()) PostMessage(this, RegisterProcessCopyDataMessage());
}

bool CMainFrame::SendCopyData(int target, const std::string& text)
{
    return m_peerChannel && m_peerChannel->Send(target, text);
}

void CMainFrame::SendMoveToPeer(MoveCode move)
{
    if (!m_peerChannel || !m_peerChannel->IsOpen(m_peerWnd)) return;
    const char letter = PieceLetter(m_game.squares[move & 0xFF]);
    SendCopyData(m_peerWnd, Format("< MOVE %c %s >", letter, MoveToIccs(move).c_str()));
}

void CMainFrame::SendLineToPeer(const std::string& notationLine)
{
    if (m_peerWnd == 0) return;
    const EngineInfoRecord& info = m_lastInfo;
    const std::string score(info.score, strnlen(info.score, sizeof info.score));
    // The string table's format (a language file may replace it), checked.
    const std::string format = CheckedFormat(m_lineFormats[3], IDS_LINE_PEER);
    SendCopyData(m_peerWnd, Format(format.c_str(), info.depth, info.elapsedMs * 0.001, score.c_str(),
                                   notationLine.c_str(), info.knps));
}
