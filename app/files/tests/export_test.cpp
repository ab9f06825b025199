// File Save: the record exported through the save-folder dialog (driven by
// the test), byte for byte, read back again, and refused by a full disk; and
// LastGame.pgn kept whole when a save fails or the writer is killed.
#include "file_frame_fixture.h"

#include "file_replace.h"
#include "record_pane.h"
#include "save_folder_dlg.h"

#include <QComboBox>
#include <QLineEdit>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

using namespace filetest;

namespace {

const std::string kStart = StartFen;

class ExportTest : public FileFrameTest {
protected:
    void SetUp() override
    {
        // Comes first because `Path()` builds on the scratch folder the base class sets up, and
        // because the base class fixes the clock at 09:05:07, the time the expected file names
        // carry.
        FileFrameTest::SetUp();
        m_games = Path("games");
        std::filesystem::create_directory(m_games);
        // Sends the exports to a folder of their own, so that `Games()` counts only them and not
        // LastGame.pgn or the log folder.
        WriteProfileString("SAVEINFO", "ROOTDIR", m_games);
    }

    // File Save, with the dialog filled in and confirmed.
    void Save(const QString& red, const QString& black, int result)
    {
        // The answer is arranged before the command is sent, because the dialog is modal and
        // `OnCommand` returns only after it has closed.
        WhenShown<CSaveFolderDlg>([=](CSaveFolderDlg* d) {
            d->findChild<QLineEdit*>(QStringLiteral("1001"))->setText(red);
            d->findChild<QLineEdit*>(QStringLiteral("1002"))->setText(black);
            // The result is chosen by its index in the list: 0 red wins, 1 draw, 2 black wins, 3
            // undecided.
            d->findChild<QComboBox*>(QStringLiteral("1003"))->setCurrentIndex(result);
            d->accept();
        });
        ASSERT_TRUE(m_frame->OnCommand(ID_FILE_SAVE));
    }

    std::vector<std::string> Games() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_games)) names.push_back(e.path().filename().string());
        // A directory iterator gives names in no fixed order, so they are sorted.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_games;
};

// Restores the file-size limit and SIGXFSZ when it goes.
class FileSizeLimit {
public:
    // Makes writes past the given size fail as on a full disk. Only the soft limit is lowered,
    // because a process without privileges could not raise a lowered hard limit again. The limit
    // holds for the whole process, so keep the object's life short.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process. When it is ignored, the write returns an error that
        // the code under test can handle, so this has to happen before the limit drops.
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit r = m_old;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first; otherwise the old signal action would be in force for a
        // moment while the low limit still held.
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler;
};

TEST_F(ExportTest, TheExportedFileIsExactForEveryResult)
{
    Start();
    Play({"h2e2", "h9g7"});
    Comment(0, {"0", "0", "0", "?", "?"});
    Comment(1, {"0", "0", "0", "?", "?"});
    // Row texts are GBK. When the last two columns are both "?", a field holding one blank is
    // written before them, which gives six fields instead of five. Black's line has no number and
    // starts with a blank.
    const std::string lines = "1. " + Gbk("炮二平五") + " {0\t0\t0\t \t?\t?}\r\n " + Gbk("马８进７") + " {0\t0\t0\t \t?\t?}\r\n";
    struct Case {
        int choice;
        std::string file, result;
    };
    const Case cases[] = {
        {0, "甲-勝-乙 2009-02-03 09_05_07.pgn", "1-0"},
        {1, "甲-和棋-乙 2009-02-03 09_05_08.pgn", "1/2-1/2"},
        {2, "甲-黑勝-乙 2009-02-03 09_05_09.pgn", "0-1"},
        {3, "甲-vs-乙 2009-02-03 09_05_10.pgn", "*"},
    };
    // Moves the clock on by one second for each case, from 09_05_07 to 09_05_10, to match the file
    // names in the table.
    int second = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SetProgramNow(LocalTime(2009, 2, 3, 9, 5, second++));
        Save(QStringLiteral("甲"), QStringLiteral("乙"), c.choice);
        // The names are GBK inside the file but UTF-8 in its file name. The date comes from the
        // test clock.
        const std::string header = "[Fen \"" + kStart + "\"]\r\n[Event \"\"]\r\n[Site \"\"]\r\n[Date \"2009-02-03\"]\r\n"
                                   "[Round \"\"]\r\n[Red \"" + Gbk("甲") + "\"]\r\n[RedTitle \"" + Gbk("紅方") +
                                   "\"]\r\n[Black \"" + Gbk("乙") + "\"]\r\n[BlackTitle \"" + Gbk("黑方") +
                                   "\"]\r\n[Result \"" + c.result + "\"]\r\n[TimeControl \"\"]\r\n";
        // An empty line parts the tags from the moves, and the result closes the file without a
        // line end.
        EXPECT_EQ(ReadAll(m_games + "/" + c.file), header + "\r\n" + lines + c.result);
        // The names and the result choice come back at the next save.
        EXPECT_EQ(GetProfileString("SAVEINFO", "RED"), Gbk("甲"));
        // The default of -1 tells a missing entry from a stored choice of 0.
        EXPECT_EQ(GetProfileInt("SAVEINFO", "RESULT", -1), c.choice);
    }
    // One file for each case also means that no temporary file stayed behind.
    EXPECT_EQ(Games().size(), 4u);
}

TEST_F(ExportTest, TheRecordPanesExportWritesWhatFileSaveWrites)
{
    Start();
    Play({"h2e2", "h9g7"});
    ASSERT_NE(m_frame->m_recordPane, nullptr);
    Save(QStringLiteral("a"), QStringLiteral("b"), 0);
    const std::string saved = ReadAll(m_games + "/a-勝-b 2009-02-03 09_05_07.pgn");
    // Without this check, two empty texts would compare as equal below.
    ASSERT_FALSE(saved.empty());

    // One second later the export gets a name of its own. The text holds only the date, so both
    // files can still be equal byte for byte.
    SetProgramNow(LocalTime(2009, 2, 3, 9, 5, 8));
    // The dialog offers the names and the result stored by the first save.
    WhenShown<CSaveFolderDlg>([](CSaveFolderDlg* d) { d->accept(); });
    ASSERT_TRUE(m_frame->m_recordPane->RunPaneCommand(ID_RECORD_EXPORT));
    EXPECT_EQ(ReadAll(m_games + "/a-勝-b 2009-02-03 09_05_08.pgn"), saved);
}

TEST_F(ExportTest, AGameWithoutMovesHoldsTheTagsAnEmptyLineAndTheResult)
{
    Start();
    Save(QStringLiteral("a"), QStringLiteral("b"), 3);
    const std::string text = ReadAll(m_games + "/a-vs-b 2009-02-03 09_05_07.pgn");
    // For an empty text the unsigned `size() - 7` would wrap round and `substr` would throw. The
    // seven bytes are the closing quote and bracket, two CR LF pairs and the star.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 7), "\"]\r\n\r\n*");
}

TEST_F(ExportTest, OpeningTheExportRestoresEveryCommentColumn)
{
    Start();
    Play({"h2e2", "h9g7", "h0g2"});
    Comment(0, {"12", "8", "1.500", "b9c7", "-40"});
    Comment(1, {"-3", "9", "0.25", "?", "?"});
    Comment(2, {"7", "10", "3", "c6c5", "15"});
    const std::vector<std::vector<std::string>> before = {Column(2), Column(3), Column(4), Column(5), Column(6)};
    Save(QStringLiteral("甲"), QStringLiteral("乙"), 0);
    // Goes back to the start position, so that the game has to come from the file.
    m_frame->SetPosition(StartFen);
    ASSERT_TRUE(m_frame->OpenGameFile(m_games + "/甲-勝-乙 2009-02-03 09_05_07.pgn"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{Column(2), Column(3), Column(4), Column(5), Column(6)}), before);
    EXPECT_EQ(m_frame->m_resultText, "1-0");
}

TEST_F(ExportTest, AFullDiskShowsTheFailureAndLeavesNoFile)
{
    Start();
    Play({"h2e2"});
    // Has to live before the save starts: the message box is modal, and the timer in here closes
    // it while the save is still waiting.
    BoxAnswerer boxes;
    {
        // The tags alone take more than 100 bytes, so the write fails before the first move. The
        // inner block lifts the limit before the checks run.
        FileSizeLimit limit(100);
        Save(QStringLiteral("甲"), QStringLiteral("乙"), 0);
    }
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("保存文件失敗，請檢查您輸入的對局信息是否有效。"));
    EXPECT_TRUE(Games().empty()) << "neither the file nor a temporary one";
}

TEST_F(ExportTest, AFailedSaveOfTheLastGameKeepsTheOldFile)
{
    Start();
    Play({"h2e2"});
    const std::string old = LastGame();
    ASSERT_FALSE(old.empty());
    {
        // Half the old size is too little for a game with one more move, however long the header
        // is.
        FileSizeLimit limit(old.size() / 2);
        Play({"h9g7"});
        EXPECT_FALSE(m_frame->SaveLastGame());
    }
    EXPECT_EQ(LastGame(), old);
    for (const auto& e : std::filesystem::directory_iterator(m_dir))
        EXPECT_FALSE(IsFileWriterTempName(e.path().filename().string())) << e.path();
}

// A child process saves two games in turn and is killed at random moments:
// LastGame.pgn is always one of the two, whole.
TEST_F(ExportTest, AKilledWriterLeavesOneWholeGame)
{
    Start();
    Play({"h2e2", "h9g7"});
    // The two texts differ in length as well as content, so a cut or mixed file equals neither.
    const std::string first = m_frame->BuildGameText();
    Play({"h0g2", "i9h9", "i0h0"});
    const std::string second = m_frame->BuildGameText();
    ASSERT_NE(first, second);
    const std::string path = Path("LastGame.pgn");
    // Puts a whole game in place first, since a child may be killed before it finishes its first
    // replacement.
    ASSERT_TRUE(ReplaceFileWith(path, first));

    std::mt19937 random(14);
    // Microseconds: each child lives up to about 4 ms after the fork, so kills fall at different
    // points of a replacement.
    std::uniform_int_distribution<int> delay(0, 4000);
    QElapsedTimer spent;
    spent.start();
    int kills = 0;
    // At most about three seconds, however slow the machine.
    while (kills < 60 && spent.elapsed() < 3000) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop, so it cannot return into the test framework or tear
        // down the window it shares by copy. Its first text is `second`, as `i` starts at 0.
        if (child == 0) {
            // Only the writer runs here (no Qt): whole texts, one after the other.
            for (unsigned i = 0;; ++i) ReplaceFileWith(path, i % 2 ? first : second);
        }
        usleep(static_cast<useconds_t>(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone. Without this it could still be writing during the
        // read below, and dead children would pile up.
        waitpid(child, &status, 0);
        ++kills;
        const std::string now = ReadAll(path);
        ASSERT_TRUE(now == first || now == second) << "after kill " << kills << ": " << now.size() << " bytes";
    }
    // The time limit may end the loop early; fewer than five kills would prove too little.
    EXPECT_GE(kills, 5);
    // The temporary files of killed writers go at the next start.
    RemoveStaleWriterTemps(m_dir);
    for (const auto& e : std::filesystem::directory_iterator(m_dir))
        EXPECT_FALSE(IsFileWriterTempName(e.path().filename().string())) << e.path();
}

} // namespace
