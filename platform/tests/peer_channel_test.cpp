// The peer socket: where it lives and with which rights, who may talk to it,
// packet bounds, and that nothing a peer does can make us wait.
#include "event_loop_wait.h"
#include "peer_channel.h"
#include "peer_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Serves as both user and group id when a child gives up root. The test that uses it runs only as
// root, so it always differs from our own uid.
constexpr uid_t kOtherUid = 65534;

// Helper mode: this test program, started again under another user, serves a
// channel in the folder named by the variable until its standard input
// ends, then reports what reached it.
int RunChannelHelperIfAsked()
{
    // Without the variable this returns at once and the tests run as usual. With it the function
    // never returns: every path below ends in _exit.
    const char* dir = std::getenv("KOV_PEER_CHANNEL_HELPER");
    if (!dir) return 0;
    int argc = 1;
    char name[] = "peer_helper";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    CPeerChannel channel;
    int delivered = 0;
    channel.SetPacketHandler([&](int, const std::string&) { ++delivered; });
    if (!channel.Start(std::string(dir) + "/sock")) {
        // Standard output is a pipe here, so stdio buffers it in full, and _exit does not flush.
        // Without the fflush the parent would never see the line it blocks on.
        std::printf("failed %s\n", channel.Error().c_str());
        std::fflush(stdout);
        _exit(1);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // Each round handles pending Qt events, then waits up to 2 ms on standard input, so the loop
    // neither starves the channel nor spins.
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pollfd in{0, POLLIN, 0};
        char c;
        // When the parent closes its end of the pipe, poll reports it and read returns 0, which
        // ends the loop. A byte that really arrives is swallowed and ignored.
        if (poll(&in, 1, 2) == 1 && read(0, &c, 1) <= 0) break;
    }
    std::printf("delivered %d\n", delivered);
    std::fflush(stdout);
    channel.Stop();
    _exit(0);
}
// Initialising this global runs the helper before main, so a process started as helper never gets
// as far as running tests.
const int g_helper = RunChannelHelperIfAsked();

QCoreApplication* App()
{
    // QCoreApplication keeps references to argc and argv, so these are static and outlive the
    // call. The object is made once for the process and never deleted.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "platform_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    return QCoreApplication::instance();
}

using looptest::Pump;

// Waits for the channel's deliveries, three seconds at most.
bool PumpUntil(const std::function<bool()>& done) { return looptest::WaitFor(done, 3000); }

// Gives the permission bits of the entry itself, without following a symlink, and 0 when there is
// no such entry.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Gives each test its own runtime folder, so the default socket path cannot meet a running program
// or another test. Deliveries collect in m_got in order of arrival, and m_fds owns the client
// sockets until TearDown.
class PeerChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        char tmpl[] = "/tmp/kovpeerXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        ASSERT_EQ(chmod(m_dir.c_str(), 0700), 0);
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        // m_hadXdg tells an unset variable from an empty one, so TearDown can restore either.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_oldXdg = old ? old : "";
        m_hadXdg = old != nullptr;
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        m_channel.SetPacketHandler([this](int id, const std::string& p) { m_got.push_back({id, p}); });
    }
    void TearDown() override
    {
        // The channel stops before its clients are closed, the old variable returns and the folder
        // is deleted. Members die in reverse order, m_got before m_channel, so it must not be left
        // running until then.
        m_channel.Stop();
        for (int fd : m_fds) close(fd);
        if (m_hadXdg) setenv("XDG_RUNTIME_DIR", m_oldXdg.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    // Returns a negative value when the connect fails. A good descriptor is closed by TearDown, so
    // a test that closes one itself must also take it out of m_fds.
    int Client()
    {
        const int fd = PeerConnect(m_channel.Path());
        if (fd >= 0) m_fds.push_back(fd);
        return fd;
    }

    std::string m_dir, m_oldXdg;
    bool m_hadXdg = false;
    CPeerChannel m_channel;
    std::vector<std::pair<int, std::string>> m_got;
    std::vector<int> m_fds;
};

TEST_F(PeerChannelTest, SocketIsPrivateToTheUserAndGoneAfterStop)
{
    EXPECT_EQ(PeerSocketPath(), m_dir + "/KovelmoraMainWndClass");
    ASSERT_TRUE(m_channel.Start()) << m_channel.Error();
    EXPECT_EQ(m_channel.Path(), m_dir + "/KovelmoraMainWndClass");
    struct stat st {};
    // lstat looks at the entry itself, so a symlink leading to a socket would not pass.
    ASSERT_EQ(lstat(m_channel.Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    m_channel.Stop();
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/KovelmoraMainWndClass"));
}

TEST_F(PeerChannelTest, RuntimeFolderIsUsedOnlyWhenItIsOursAndClosed)
{
    const std::string fallback = "/tmp/kovelmora-" + std::to_string(geteuid()) + "/KovelmoraMainWndClass";
    // Group access alone is enough to have the folder turned down, though it still belongs to us.
    ASSERT_EQ(chmod(m_dir.c_str(), 0750), 0);
    EXPECT_EQ(PeerSocketPath(), fallback);
    // ModeOf gives 0 for a missing entry, so this also shows that the fallback folder exists once
    // the path has been asked for.
    EXPECT_EQ(ModeOf("/tmp/kovelmora-" + std::to_string(geteuid())), 0700u);
    ASSERT_EQ(chmod(m_dir.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(PeerSocketPath(), fallback);
    setenv("XDG_RUNTIME_DIR", (m_dir + "/missing").c_str(), 1);
    EXPECT_EQ(PeerSocketPath(), fallback);
    // The 120-character name alone is longer than the 108 bytes Linux has for a socket path, so no
    // address could hold it.
    setenv("XDG_RUNTIME_DIR", (m_dir + "/" + std::string(120, 'x')).c_str(), 1);
    EXPECT_EQ(PeerSocketPath(), fallback);
}

TEST_F(PeerChannelTest, PacketsArriveWholeWithTheirSender)
{
    ASSERT_TRUE(m_channel.Start()) << m_channel.Error();
    const int a = Client(), b = Client();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // The text is 15 characters and the explicit length of 16 keeps the closing zero byte. Built
    // from the bare literal, the string would end before it.
    ASSERT_TRUE(PeerSendPacket(a, std::string("< MOVE P h2e2 >\0", 16)));
    // Waiting here before b sends fixes the order: m_got[0] is from a and m_got[1] from b. Two
    // sockets with data at once could be served either way round.
    ASSERT_TRUE(PumpUntil([&] { return m_got.size() == 1; }));
    ASSERT_TRUE(PeerSendPacket(b, std::string(kPeerMaxPacket, 'y')));
    ASSERT_TRUE(PumpUntil([&] { return m_got.size() == 2; }));
    EXPECT_EQ(m_got[0].second, std::string("< MOVE P h2e2 >\0", 16));
    EXPECT_EQ(m_got[1].second.size(), kPeerMaxPacket);
    EXPECT_NE(m_got[0].first, m_got[1].first);

    // Replies reach the one connection named.
    EXPECT_TRUE(m_channel.Send(m_got[0].first, "< MOVE C h2e2 >"));
    std::string reply;
    ASSERT_TRUE(PeerReceivePacket(a, reply, 2000));
    // Send was given 15 characters and 16 bytes come out, the last one a zero.
    EXPECT_EQ(reply, std::string("< MOVE C h2e2 >\0", 16));
    EXPECT_FALSE(PeerReceivePacket(b, reply, 100));
}

TEST_F(PeerChannelTest, OversizedPacketEndsItsConnectionAndDeliversNothing)
{
    ASSERT_TRUE(m_channel.Start()) << m_channel.Error();
    const int a = Client();
    ASSERT_GE(a, 0);
    // The sending side does not enforce the limit: one byte too many still goes out, and the
    // receiver has to react.
    ASSERT_TRUE(PeerSendPacket(a, std::string(kPeerMaxPacket + 1, 'z')));
    EXPECT_TRUE(looptest::WaitFor([&] { return m_channel.ConnectionCount() == 0; }));
    EXPECT_TRUE(m_got.empty());
    std::string reply;
    EXPECT_FALSE(PeerReceivePacket(a, reply, 200));  // closed by the window
    // Others go on.
    const int b = Client();
    ASSERT_TRUE(PeerSendPacket(b, std::string("ok\0", 3)));
    EXPECT_TRUE(PumpUntil([&] { return m_got.size() == 1; }));
}

TEST_F(PeerChannelTest, SecondInstanceStaleSocketAndStrangeFiles)
{
    ASSERT_TRUE(m_channel.Start()) << m_channel.Error();
    const std::string path = m_channel.Path();
    {
        // The inner scope destroys the second channel before the checks below, so they cover its
        // cleanup as well as its failed start.
        CPeerChannel second;
        EXPECT_FALSE(second.Start());
        EXPECT_NE(second.Error().find("another instance"), std::string::npos) << second.Error();
    }
    // The second one left the first one's socket alone.
    const int a = Client();
    ASSERT_GE(a, 0);
    ASSERT_TRUE(PeerSendPacket(a, std::string("x\0", 2)));
    EXPECT_TRUE(PumpUntil([&] { return m_got.size() == 1; }));

    // A socket nobody serves is replaced.
    const int stale = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    // This removes the first channel's socket file; otherwise the bind below would fail because
    // the address is in use.
    m_channel.Stop();
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(stale);  // bound, never listening: connect is refused
    }
    // Closing a bound Unix socket does not unlink its file, so the stale entry is still there for
    // Start to find.
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(m_channel.Start()) << m_channel.Error();
    // The path has to be free again, so that the stream below creates a regular file there.
    m_channel.Stop();

    // Anything else at the path is left as it is.
    { std::ofstream(path) << "keep"; }
    EXPECT_FALSE(m_channel.Start());
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
}

TEST_F(PeerChannelTest, PausedReadingHoldsPacketsUntilResumed)
{
    ASSERT_TRUE(m_channel.Start()) << m_channel.Error();
    m_channel.SetReading(false);
    const int a = Client();
    // Sending succeeds while reading is paused, because the packet waits in the kernel's socket
    // buffer.
    ASSERT_TRUE(PeerSendPacket(a, std::string("one\0", 4)));
    // That nothing arrives can only be shown by giving the event loop time in which it could have.
    Pump(100);
    EXPECT_TRUE(m_got.empty());
    m_channel.SetReading(true);
    EXPECT_TRUE(PumpUntil([&] { return m_got.size() == 1; }));
}

TEST_F(PeerChannelTest, APeerThatNeverReadsIsClosedAtTheBacklogBoundWithoutWaiting)
{
    ASSERT_TRUE(m_channel.Start()) << m_channel.Error();
    const int a = Client();
    // The test learns a connection's id only from a delivered packet, so the peer has to speak
    // first.
    ASSERT_TRUE(PeerSendPacket(a, std::string("hi\0", 3)));
    ASSERT_TRUE(PumpUntil([&] { return m_got.size() == 1; }));
    const int id = m_got[0].first;
    const std::string line(3000, 'l');
    QElapsedTimer t;
    t.start();
    // Nobody reads and no events run in this loop, so each line adds to the backlog until Send
    // fails. The cap of 10000 lines, about 30 MB, ends the loop even if no bound took effect.
    int sent = 0;
    while (m_channel.Send(id, line) && sent < 10000) ++sent;
    EXPECT_LT(t.elapsed(), 1000) << "a send waited for the peer";
    EXPECT_FALSE(m_channel.IsOpen(id));
    // The bound must still leave room for an ordinary burst: more than ten lines of 3000 bytes are
    // taken.
    EXPECT_GT(sent, 10);
    EXPECT_LT(sent, 10000);

    // A connection whose peer went away: the send fails at once, no SIGPIPE.
    const int b = Client();
    ASSERT_TRUE(PeerSendPacket(b, std::string("hi\0", 3)));
    ASSERT_TRUE(PumpUntil([&] { return m_got.size() == 2; }));
    close(b);
    // b is the newest entry. Left in the list, its number would be closed a second time in
    // TearDown, perhaps after being reused.
    m_fds.pop_back();
    Pump(20);
    bool ok = true;
    // One failure within three tries is enough. A SIGPIPE would kill the whole test program here
    // instead of failing a check.
    for (int i = 0; i < 3 && ok; ++i) ok = m_channel.Send(m_got[1].first, "gone");
    EXPECT_FALSE(ok);
}

TEST_F(PeerChannelTest, AtMostEightConnections)
{
    ASSERT_TRUE(m_channel.Start()) << m_channel.Error();
    // One at a time, as the window takes them (a full listen queue would hold
    // a client's connect).
    for (int i = 0; i < kPeerMaxConnections + 2; ++i) {
        // The connects beyond the limit succeed too, since the kernel completes them from the
        // listen queue. Only the count after the loop shows that they were not kept.
        ASSERT_GE(Client(), 0);
        Pump(20);
    }
    EXPECT_EQ(m_channel.ConnectionCount(), kPeerMaxConnections);
}

TEST_F(PeerChannelTest, AnotherUserCannotConnectNorBeHeard)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_TRUE(m_channel.Start()) << m_channel.Error();
    // Another user cannot even reach the socket.
    const pid_t pid = fork();
    // The child leaves only through _exit, so it never runs the fixture's TearDown. Its status
    // tells the cases apart: 3 when root could not be given up, 1 for a wrong connect result, 0
    // for the expected refusal.
    if (pid == 0) {
        // The group goes first: once the user id is no longer root, changing the group would be
        // refused.
        if (setresgid(kOtherUid, kOtherUid, kOtherUid) != 0 || setresuid(kOtherUid, kOtherUid, kOtherUid) != 0) _exit(3);
        const int fd = PeerConnect(m_channel.Path());
        _exit(fd < 0 && errno == EACCES ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    // A channel of another user does not take our packets (root gets through
    // the folder's rights, but not through the credential check).
    char tmpl[] = "/tmp/kovpeeruXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ASSERT_EQ(chown(dir.c_str(), kOtherUid, kOtherUid), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
    // The helper reports through out. Nothing is ever written to in; closing it is the signal to
    // finish.
    int out[2], in[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(in), 0);
    const pid_t helper = fork();
    if (helper == 0) {
        dup2(out[1], 1);
        dup2(in[0], 0);
        close(out[0]);
        // If the helper kept its own copy of the write end, its input would never end and it would
        // run forever.
        close(in[1]);
        if (setresgid(kOtherUid, kOtherUid, kOtherUid) != 0 || setresuid(kOtherUid, kOtherUid, kOtherUid) != 0) _exit(3);
        setenv("KOV_PEER_CHANNEL_HELPER", dir.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Running the same program afresh gives the helper a clean Qt instead of the forked state.
        // The variable set above turns it into the helper before main.
        execl("/proc/self/exe", "platform_tests", static_cast<char*>(nullptr));
        _exit(4);
    }
    // With the parent's copy closed, fgets returns null if the helper dies early instead of
    // blocking.
    close(out[1]);
    close(in[0]);
    // However the test ends: the helper told to report (its input ends),
    // its output closed and the helper waited for.
    FILE* from = fdopen(out[0], "r");
    // End can run twice, by hand and from the destructor, because each field is set to a spent
    // value after use. The input must be closed before waitpid, or both processes would wait for
    // each other.
    struct HelperEnded {
        pid_t pid;
        int input;
        FILE* output;
        void End()
        {
            if (input >= 0) close(input);
            input = -1;
            if (output) fclose(output);
            output = nullptr;
            int st = 0;
            if (pid > 0) waitpid(pid, &st, 0);
            pid = -1;
        }
        ~HelperEnded() { End(); }
    } ended{helper, in[1], from};
    char line[256] = {0};
    // Blocks until the helper's channel has started, so the connect below cannot come too early.
    ASSERT_NE(std::fgets(line, sizeof line, from), nullptr);
    EXPECT_STREQ(line, "ready\n");
    const int fd = PeerConnect(dir + "/sock");
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // The result is ignored, since the channel may already have hung up by now. Either outcome is
    // fine.
    PeerSendPacket(fd, std::string("< FEN x w >\0", 12));
    // The channel hangs up on a peer of another user without reading it.
    pollfd hangup{fd, POLLIN, 0};
    EXPECT_EQ(poll(&hangup, 1, 10000), 1) << "the channel kept the connection";
    char byte;
    // End of file gives 0 and a reset gives -1. Only a byte from the channel would be wrong.
    EXPECT_LE(read(fd, &byte, 1), 0);
    close(fd);
    // Closed by hand, because End would also close the output before the final count is read. The
    // -1 keeps End from closing the number again.
    close(ended.input);
    ended.input = -1;
    ASSERT_NE(std::fgets(line, sizeof line, from), nullptr);
    EXPECT_STREQ(line, "delivered 0\n");
    ended.End();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
