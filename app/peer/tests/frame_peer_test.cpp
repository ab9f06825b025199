// Peer program commands in the real main window over the real socket: the
// texts both ways, bad texts, commands that arrive together or during a
// stop, replies to the last sender, and peers that never make us wait.
#include "frame_test_support.h"
#include "main_frame.h"
#include "movegen.h"
#include "peer_channel.h"
#include "peer_client.h"
#include "profile.h"
#include "program_folder.h"
#include "resource_ids.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using apptest::EnsureApp;
using apptest::Pump;
using apptest::WaitFor;

// OnCopyData keeps the text up to the first zero, so the zero ends the text and is not part of the
// command.
std::string Packet(const std::string& text) { return text + std::string(1, '\0'); }
// The spacing matters: OnProcessCopyData cuts the last two characters (" >"), reads the side from
// the new end and cuts two more (" w"), which leaves the bare FEN.
std::string Fen(const std::string& fen, char side) { return "< FEN " + fen + " " + side + " >"; }

// Gives each test its own program folder, which is also its runtime folder, so that the socket it
// connects to belongs to its own frame. A test calls Start first, then Client for each peer.
class FramePeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        m_dir = apptest::NewProgramFolder("kovpeerf");
        ASSERT_FALSE(m_dir.empty());
        // The XDG rules want a runtime directory that only its owner can enter.
        ASSERT_EQ(chmod(m_dir.c_str(), 0700), 0);
        m_env.Set("XDG_RUNTIME_DIR", m_dir);
        // Settings are written before Start opens the frame. With pondering and the book off, the
        // engine does not search in the peer's turn and the computer's moves come from the test
        // engine's rules.
        WriteProfileInt("TIME", "TimeoutSec", 100000);
        WriteProfileInt("SETTINGS", "ComputerPonder", 0);
        WriteProfileInt("SETTINGS", "Usebook", 0);
        WriteProfileInt("SETTINGS", "PlaySound", 0);
    }
    void TearDown() override
    {
        // Clients close first, then the frame, and the folder with the socket goes last. m_frame
        // can be null here, as SocketIsPrivateAndASecondFrameLeavesItAlone deletes its frame
        // itself.
        for (int fd : m_fds) close(fd);
        apptest::CloseFrame(m_frame);
        apptest::RemoveProgramFolder(m_dir);
    }

    // A frame whose engine answers every search with one info line and a move.
    void Start(const std::string& rules = "go => info | bestmove")
    {
        // The engine has to be in place before the frame opens.
        apptest::UseTestEngine(m_env, m_dir, rules);
        ASSERT_NO_FATAL_FAILURE(apptest::OpenFrame(m_frame));
        m_frame->SetPosition(StartFen);
        // StartPeerChannel leaves the channel null when it cannot start, and no client could
        // connect then.
        ASSERT_NE(m_frame->PeerChannel(), nullptr);
    }
    int Client()
    {
        const int fd = PeerConnect(m_dir + "KovelmoraMainWndClass");
        // TearDown closes what is listed here. A test that closes a client itself must also take
        // it off the list, or the number would be closed twice, perhaps after it has been given to
        // something else.
        if (fd >= 0) m_fds.push_back(fd);
        return fd;
    }
    // Receives packets (pumping the window meanwhile) until one starts with prefix.
    bool ReceiveUntil(int fd, const std::string& prefix, std::vector<std::string>& got, int ms = 5000)
    {
        // Window and client share one thread, so the wait has to run the event loop for the frame
        // to answer at all. The matching packet is the last one in got; later ones stay in the
        // socket.
        return WaitFor([&] {
            std::string p;
            while (PeerReceivePacket(fd, p, 0)) {
                got.push_back(p);
                if (p.rfind(prefix, 0) == 0) return true;
            }
            return false;
        }, ms);
    }
    std::string GameFen() const { return BoardToFen(m_frame->m_game); }
    int Plies() const { return m_frame->m_game.moveCount; }
    MoveCode Played(int ply) const
    {
        const BoardMoveRecord& r = m_frame->m_game.history[ply];
        // Source square in the high byte, destination in the low one: 0x12 and 0x34 give 0x1234.
        // That is why played & 0xFF below is the square the piece now stands on.
        return static_cast<MoveCode>(r.src << 8 | r.dst);
    }

    ScopedEnv m_env;  // put back after TearDown
    std::string m_dir;
    CMainFrame* m_frame = nullptr;
    std::vector<int> m_fds;
};

TEST_F(FramePeerTest, PositionForRedIsPlayedAndTheMoveAndLinesComeBack)
{
    Start();
    const int c = Client();
    ASSERT_GE(c, 0);
    ASSERT_TRUE(PeerSendPacket(c, Packet(Fen(StartFen, 'w'))));
    std::vector<std::string> got;
    ASSERT_TRUE(ReceiveUntil(c, "< MOVE ", got)) << "no move came back";
    EXPECT_EQ(m_frame->m_computerRed, 1);
    EXPECT_FALSE(m_frame->m_pBoardView->m_flipped);
    ASSERT_EQ(Plies(), 1);
    const MoveCode played = Played(0);
    const std::string move = got.back();
    // The letter is read from the destination square because the move has already been made on
    // m_game.
    const std::string expected = std::string("< MOVE ") + PieceLetter(m_frame->m_game.squares[played & 0xFF]) + " " +
                                 MoveToIccs(played) + " >" + std::string(1, '\0');
    EXPECT_EQ(move, expected);
    // The engine's info line comes before its bestmove, so the packet just before the move must be
    // the search line.
    ASSERT_GE(got.size(), 2u) << "no search line before the move";
    // "%2.2d. [%6.2f] {%s} %s NPS:%dK\r\n" with its terminating zero.
    const std::string& line = got[got.size() - 2];
    EXPECT_EQ(line.substr(0, 4), "01. ") << line;
    EXPECT_NE(line.find("] {"), std::string::npos) << line;
    // The explicit length 4 keeps the zero in the string; substr(1) then leaves "\r\n" and the
    // zero, the three characters compared.
    EXPECT_EQ(line.substr(line.size() - 3), std::string("K\r\n\0", 4).substr(1)) << line;
}

TEST_F(FramePeerTest, PositionForBlackTurnsTheBoardAndWaitsForRed)
{
    Start();
    const int c = Client();
    ASSERT_TRUE(PeerSendPacket(c, Packet(Fen(StartFen, 'b'))));
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_computerBlack == 1; }));
    EXPECT_TRUE(m_frame->m_pBoardView->m_flipped);
    EXPECT_EQ(m_frame->m_computerRed, 0);
    // The peer plays red (the letter is not compared with the piece).
    ASSERT_TRUE(PeerSendPacket(c, Packet("< MOVE P h2e2 >")));
    std::vector<std::string> got;
    ASSERT_TRUE(ReceiveUntil(c, "< MOVE ", got));
    EXPECT_EQ(Plies(), 2);
    EXPECT_EQ(Played(0), IccsToMove("h2e2"));
    // "< MOVE " is seven characters long, so index 7 holds the piece letter, which is lower case
    // for black.
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(got.back()[7]))) << got.back();
}

TEST_F(FramePeerTest, BadTextsChangeNothingAndAValidOneStillWorks)
{
    // The engine never answers here, so any change of the game would come from the texts.
    Start("go => ignore");
    // After this move black is to play, which makes b2e2 in the cases below a move of the wrong
    // side.
    m_frame->OnUserMove(IccsToMove("h2e2"));
    const std::string fen = GameFen();
    const int rows = m_frame->m_recordModel.Count();
    // The texts fail at different stages. "< MOVE h2e" leaves three characters after its prefix
    // where six are needed; a9a5 is long enough, but the black pawn on a6 blocks the rook. closes
    // tells whether the channel drops the connection as well.
    struct Case {
        const char* name;
        std::string bytes;
        bool closes;
    } cases[] = {
        {"fen alone", Packet("< FEN "), false},
        {"short move", Packet("< MOVE h2e"), false},
        {"no prefix", Packet("h9g7"), false},
        {"illegal move", Packet("< MOVE r a9a5 >"), false},
        {"red moves for black", Packet("< MOVE C b2e2 >"), false},
        {"not a move", Packet("< MOVE r zzzz >"), false},
        {"no zero, too short", "< MOVE r h7", false},
        {"lone zero", std::string(1, '\0'), false},
        {"oversized", std::string(kPeerMaxPacket + 1, 'x'), true},
    };
    for (const Case& k : cases) {
        const int c = Client();
        ASSERT_GE(c, 0) << k.name;
        ASSERT_TRUE(PeerSendPacket(c, k.bytes)) << k.name;
        // Nothing is expected to change, so there is no condition to wait for, only a fixed time
        // for the text to be handled.
        Pump(80);
        EXPECT_EQ(GameFen(), fen) << k.name;
        EXPECT_EQ(m_frame->m_recordModel.Count(), rows) << k.name;
        if (k.closes) {
            // Zero holds only because each earlier client was closed and the loop pumped after it.
            EXPECT_EQ(m_frame->PeerChannel()->ConnectionCount(), 0) << k.name;
        }
        close(c);
        m_fds.pop_back();
        Pump(20);
    }
    const int c = Client();
    ASSERT_TRUE(PeerSendPacket(c, Packet("< MOVE n h9g7 >")));
    ASSERT_TRUE(WaitFor([&] { return Plies() == 2; }));
    EXPECT_EQ(Played(1), IccsToMove("h9g7"));
}

TEST_F(FramePeerTest, APositionAndAMoveInOneBurstPlayTheMoveOnTheNewPosition)
{
    Start("go => ignore");
    // Two moves are made first so that red is to move in the old game too. If b0c2 were played
    // there, the count would be 3 and not 1.
    m_frame->OnUserMove(IccsToMove("h2e2"));
    m_frame->OnUserMove(IccsToMove("h9g7"));
    ASSERT_EQ(Plies(), 2);
    const int c = Client();
    // "x": only the position is set, no computer side.
    ASSERT_TRUE(PeerSendPacket(c, Packet(Fen(StartFen, 'x'))));
    ASSERT_TRUE(PeerSendPacket(c, Packet("< MOVE N b0c2 >")));
    ASSERT_TRUE(WaitFor([&] { return Plies() == 1 && m_frame->m_copyDataQueue.empty(); }));
    // Gives a stray second run of a command time to show before the count is checked again.
    Pump(100);
    EXPECT_EQ(Plies(), 1);
    EXPECT_EQ(Played(0), IccsToMove("b0c2"));
    EXPECT_EQ(m_frame->m_computerRed + m_frame->m_computerBlack, 0);
}

TEST_F(FramePeerTest, ACommandThatArrivesDuringAStopRunsRightAfterIt)
{
    // The engine answers "stop" late, so the stop waits while the move arrives.
    Start("go => ignore\nstop => sleep 300 | bestmove");
    // Black is the computer's, so the move below starts a search, which "go => ignore" keeps
    // running.
    ASSERT_TRUE(m_frame->OnCommand(ID_COMPUTER_BLACK));
    m_frame->OnUserMove(IccsToMove("h2e2"));
    ASSERT_TRUE(m_frame->m_engine.m_bThinking);
    const int c = Client();
    ASSERT_TRUE(PeerSendPacket(c, Packet("< MOVE p h9g7 >")));
    bool seenWhileStopping = false;
    // StopEngine lets events through while it waits, so this fires halfway through the 300 ms
    // delay. The move must then still be queued and the game still at one ply.
    QTimer::singleShot(150, m_frame, [&] {
        seenWhileStopping = !m_frame->m_copyDataQueue.empty() && m_frame->EngineStopping() && Plies() == 1;
    });
    // With black no longer the computer's, h9g7 counts as the opponent's move once the stop is
    // over.
    m_frame->m_computerBlack = 0;
    m_frame->StopEngine();
    EXPECT_TRUE(seenWhileStopping);
    ASSERT_TRUE(WaitFor([&] { return Plies() == 2; }));
    EXPECT_EQ(Played(1), IccsToMove("h9g7"));
}

TEST_F(FramePeerTest, RepliesGoToTheLastSender)
{
    Start();
    const int a = Client(), b = Client();
    ASSERT_TRUE(PeerSendPacket(a, Packet(Fen(StartFen, 'b'))));
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_computerBlack == 1; }));
    // The second client continues the game set up by the first. Its packet makes it the current
    // peer, so the answer belongs to it alone.
    ASSERT_TRUE(PeerSendPacket(b, Packet("< MOVE C h2e2 >")));
    std::vector<std::string> got;
    ASSERT_TRUE(ReceiveUntil(b, "< MOVE ", got));
    std::string p;
    EXPECT_FALSE(PeerReceivePacket(a, p, 50)) << "the first sender got " << p;
}

TEST_F(FramePeerTest, APeerThatNeverReadsNorOneThatLeftHoldsTheWindow)
{
    Start();
    // The first client sets up a game for the computer and reads nothing.
    const int stuck = Client();
    ASSERT_TRUE(PeerSendPacket(stuck, Packet(Fen(StartFen, 'b'))));
    ASSERT_TRUE(WaitFor([&] { return m_frame->m_computerBlack == 1; }));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    // A second client plays on and is answered; the window's timer runs.
    const int other = Client();
    ASSERT_TRUE(PeerSendPacket(other, Packet("< MOVE C h2e2 >")));
    std::vector<std::string> got;
    ASSERT_TRUE(ReceiveUntil(other, "< MOVE ", got));
    EXPECT_EQ(Plies(), 2);
    // Four more ticks of the 50 ms timer come within a second: nothing holds the loop.
    const int ticked = ticks;
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(WaitFor([&] { return ticks >= ticked + 4; }, 5000)) << ticks;
    EXPECT_LT(waited.elapsed(), 1000);

    // A client that sends a move and leaves: the answer is still played and
    // the send to it fails quietly (no SIGPIPE ends the test).
    const int gone = Client();
    ASSERT_TRUE(PeerSendPacket(gone, Packet("< MOVE R i0i1 >")));
    close(gone);
    m_fds.pop_back();
    // Four plies are h2e2 and its answer, then i0i1 and its answer, the last one made with its
    // sender gone.
    ASSERT_TRUE(WaitFor([&] { return Plies() == 4; }));
}

TEST_F(FramePeerTest, SocketIsPrivateAndASecondFrameLeavesItAlone)
{
    Start();
    const std::string path = m_dir + "KovelmoraMainWndClass";
    struct stat st {};
    // lstat looks at the entry itself, so a link to some other file would not pass for the socket.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    {
        CMainFrame second;
        second.PreCreateWindow();
        ASSERT_EQ(second.OnCreate(), 0);
        // The first frame holds the socket in this folder, so the second runs without a channel.
        // Closing it must not remove the first one's socket, which the connection below tests.
        EXPECT_EQ(second.PeerChannel(), nullptr);
        second.OnClose();
        second.OnDestroy();
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    const int c = Client();
    ASSERT_GE(c, 0);
    m_frame->OnClose();
    m_frame->OnDestroy();
    delete m_frame;
    // Null tells TearDown that the frame is already gone.
    m_frame = nullptr;
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
