/*
 * Exercises whole-file writing against a real file system: a write either puts the complete new
 * bytes at its target or leaves what was there. The tests drive it both through the one-call
 * functions, given the text or a callback that feeds a sink, and through a CFileReplacer whose
 * bytes count only after Commit. After a call they usually compare the result code, the bytes read
 * back and the complete listing from Entries, since a leftover temporary file shows up only in the
 * listing. ScratchDir gives the tests that touch the disk a folder of their own, so these listings
 * can be exact.
 */
#include "file_replace.h"

#include "game_files_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace gamefiles_test;
namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& path) { return Str(ReadBytes(path)); }

void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, Bytes(text.begin(), text.end())); }

// Every name in the folder and below it, sorted, folders marked with a "/".
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    // By default the iterator does not descend through links to folders, and symlink_status looks
    // at the link itself. A link is therefore listed as a plain name, even one that dangles or
    // points to itself.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.push_back(e.path().lexically_relative(folder).string() + (e.symlink_status().type() == fs::file_type::directory ? "/" : ""));
    // Directory order is unspecified, so the names are sorted and the expected lists must be in
    // byte order, capitals before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Drops the file-type bits and keeps the permission bits with setuid, setgid and sticky, so
    // the result compares directly with values such as 0640.
    return st.st_mode & 07777;
}

// Sets the umask for one scope.
class ScopedUmask {
public:
    // umask() returns the mask it replaces, so one call both sets the new mask and saves the old
    // one. The mask belongs to the whole process, which is why it has to be put back.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

// A writer that hands over text in pieces of every size up to 97 bytes and
// then one larger than any buffer, so buffered and direct writes mix.
std::string PieceText()
{
    std::string s;
    for (int i = 0; s.size() < 20000; ++i) s += "line " + std::to_string(i) + "\n";
    return s + std::string(200000, 'z');
}

bool WritePieces(const std::string& text, const FileSink& sink)
{
    std::size_t at = 0;
    // Sizes run 1, 2, ... 97 and start again at 1. Four rounds of 4753 bytes make 19012, and
    // pieces 1 to 44 add 990, so the loop ends at 20002 and one piece of 199998 bytes remains. The
    // text must reach past that point, as PieceText does.
    for (std::size_t n = 1; at < 20000; n = n % 97 + 1) {
        if (!sink(text.data() + at, n)) return false;
        at += n;
    }
    return sink(text.data() + at, text.size() - at);
}

TEST(FileReplace, WritesNewFilesAndKeepsTheModeOfReplacedOnes)
{
    ScratchDir dir;
    const std::string path = dir.File("a.ini");
    {
        // 0666 with the bits of 027 taken away is 0640. Setting the mask here keeps the expected
        // mode independent of the one the tests are started with.
        ScopedUmask mask(027);
        std::string error;
        ASSERT_TRUE(ReplaceFileWith(path, "first", &error)) << error;
    }
    EXPECT_EQ(ReadText(path), "first");
    EXPECT_EQ(ModeOf(path), 0640u) << "a new file gets 0666 less the umask";

    // With 0444 the old file gives its owner no write permission, yet the write must succeed and
    // leave 0444 behind. These modes are expected exactly, whatever umask the tests run under.
    for (const mode_t mode : {0600, 0640, 0604, 0444}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(WriteFileWhole(path, "mode " + std::to_string(mode)), FileWriteResult::Written);
        EXPECT_EQ(ReadText(path), "mode " + std::to_string(mode));
        EXPECT_EQ(ModeOf(path), mode);
    }

    // An empty file, and a file handed over in pieces.
    ASSERT_TRUE(ReplaceFileWith(path, ""));
    EXPECT_EQ(fs::file_size(path), 0u);
    const std::string text = PieceText();
    ASSERT_EQ(WriteFileWhole(path, [&](const FileSink& sink) { return WritePieces(text, sink); }),
              FileWriteResult::Written);
    EXPECT_EQ(ReadText(path), text);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"a.ini"});
}

// A write stopped by a full disk (here a file-size limit, which binds root
// too) leaves the old file as it was and no temporary file.
TEST(FileReplace, FailedWriteUnderAFileSizeLimitLeavesTheOldFile)
{
    ScratchDir dir;
    const std::string path = dir.File("LastGame.pgn");
    const std::string old = "the old game\n";
    WriteText(path, old);
    const std::string big(256 * 1024, 'x');

    // Expectations that fail in the child would not reach the parent's test result, so the child
    // counts the cases that behave as required and hands the count back as its exit status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In a child, so the limit never touches the test program.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Going over the limit raises SIGXFSZ, which ends the process by default; with the signal
        // ignored the write fails with EFBIG instead. Only the soft limit is lowered, which needs
        // no privilege.
        limit.rlim_cur = 4096;
        // Status 10 cannot be mistaken for a count from 0 to 3. _exit also skips destructors, so
        // the child's copy of dir does not delete the folder that the parent still has to inspect.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
        int failures = 0;
        std::string error;
        if (WriteFileWhole(path, big, FileReplaceMode::Replace, &error) == FileWriteResult::Failed && !error.empty())
            ++failures;
        error.clear();
        const FileWriterFn streamed = [&](const FileSink& sink) {
            // The fifth piece of 1000 bytes crosses the limit of 4096, and the full run would be
            // 64000. The failure must come out however the pieces are gathered into larger writes.
            for (int i = 0; i < 64; ++i)
                if (!sink(big.data(), 1000)) return false;
            return true;
        };
        if (WriteFileWhole(path, streamed, FileReplaceMode::Replace, &error) == FileWriteResult::Failed &&
            error.find("File too large") != std::string::npos)
            ++failures;
        {
            // The result of Write is not looked at: the failure has to stick, so that Ok turns
            // false and Commit still reports Failed. The inner block destroys the object before
            // _exit, which would skip its destructor and whatever that tidies up.
            CFileReplacer out(dir.File("new.bin"), FileReplaceMode::NeverReplace);
            out.Write(big.data(), big.size());
            if (!out.Ok() && out.Commit() == FileWriteResult::Failed) ++failures;
        }
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells a normal exit from death by a signal, for which WEXITSTATUS has no meaning.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 3) << "every write under the limit must report its failure";

    EXPECT_EQ(ReadText(path), old);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"LastGame.pgn"});
}

TEST(FileReplace, MissingFolderOrNonFileTargetFailsCleanly)
{
    ScratchDir dir;
    for (const FileReplaceMode mode : {FileReplaceMode::Replace, FileReplaceMode::NeverReplace}) {
        std::string error;
        EXPECT_EQ(WriteFileWhole(dir.File("no/such/folder/x.bin"), "x", mode, &error), FileWriteResult::Failed);
        // The message must name the target as the caller gave it, not just the system's reason.
        EXPECT_NE(error.find("no/such/folder/x.bin"), std::string::npos) << error;
        bool called = false;
        // The assignment both records the call and returns true, so a writer called by mistake
        // would look like one that succeeded with no bytes.
        EXPECT_EQ(WriteFileWhole(dir.File("no/x.bin"), [&](const FileSink&) { return called = true; }, mode),
                  FileWriteResult::Failed);
        EXPECT_FALSE(called) << "the writer is not asked for bytes that cannot go anywhere";
    }
    // A folder where the file should be is not replaced.
    fs::create_directory(dir.File("d"));
    WriteText(dir.File("d/inside"), "kept");
    EXPECT_FALSE(ReplaceFileWith(dir.File("d"), "x"));
    EXPECT_EQ(ReadText(dir.File("d/inside")), "kept");
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"d/", "d/inside"}));
}

TEST(FileReplace, ReadOnlyFolderFailsCleanly)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    ScratchDir dir;
    const std::string folder = dir.File("ro");
    fs::create_directory(folder);
    WriteText(folder + "/Velmora.ini", "old");
    // The folder refuses new names, but the old file itself can still be written by its owner.
    // Failed together with the old text therefore shows that there is no fallback to writing over
    // the file in place.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    std::string error;
    EXPECT_EQ(WriteFileWhole(folder + "/Velmora.ini", "new", FileReplaceMode::Replace, &error),
              FileWriteResult::Failed);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(WriteFileWhole(folder + "/other.ini", "new", FileReplaceMode::NeverReplace), FileWriteResult::Failed);
    ::chmod(folder.c_str(), 0755);
    // The folder is made writable again before this, because ScratchDir could not delete its
    // contents otherwise.
    EXPECT_EQ(ReadText(folder + "/Velmora.ini"), "old");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"Velmora.ini"});
}

TEST(FileReplace, NeverReplaceLeavesAnExistingTarget)
{
    ScratchDir dir;
    const std::string path = dir.File("game.pgn");
    std::string error;
    ASSERT_EQ(WriteFileWhole(path, "first", FileReplaceMode::NeverReplace, &error), FileWriteResult::Written)
        << error;
    EXPECT_EQ(ReadText(path), "first");

    // Exists is kept apart from Failed, so a caller can tell a name already taken from a write
    // that went wrong. Both fill in the error text.
    EXPECT_EQ(WriteFileWhole(path, "second", FileReplaceMode::NeverReplace, &error), FileWriteResult::Exists);
    EXPECT_FALSE(error.empty());
    bool called = false;
    EXPECT_EQ(WriteFileWhole(path, [&](const FileSink&) { return called = true; }, FileReplaceMode::NeverReplace),
              FileWriteResult::Exists);
    EXPECT_FALSE(called);

    // A target that appears while the new file is written is left alone too.
    const std::string late = dir.File("late.pgn");
    {
        CFileReplacer out(late, FileReplaceMode::NeverReplace);
        ASSERT_TRUE(out.Ok());
        out.Write("mine", 4);
        // The target did not exist when out was constructed, so a check made only at that time
        // would let "mine" win. Commit has to refuse by itself.
        WriteText(late, "theirs");
        EXPECT_EQ(out.Commit(), FileWriteResult::Exists);
    }
    EXPECT_EQ(ReadText(late), "theirs");
    EXPECT_EQ(ReadText(path), "first");
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"game.pgn", "late.pgn"}));
}

TEST(FileReplace, WriterThatGivesUpReplacesNothing)
{
    ScratchDir dir;
    const std::string path = dir.File("book.bin");
    WriteText(path, "old book");
    std::string error;
    // Hands over four bytes and then returns false although the sink took them. No system call has
    // failed here, yet the error text must still be filled in.
    const FileWriterFn halfWay = [](const FileSink& sink) { return sink("new ", 4) && false; };
    EXPECT_EQ(WriteFileWhole(path, halfWay, FileReplaceMode::Replace, &error), FileWriteResult::Failed);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(WriteFileWhole(dir.File("new.bin"), halfWay, FileReplaceMode::NeverReplace), FileWriteResult::Failed);
    {
        // Goes out of scope without Commit, which must discard the bytes and leave no temporary
        // file.
        CFileReplacer dropped(path);
        dropped.Write("never committed", 15);
    }
    EXPECT_EQ(ReadText(path), "old book");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"book.bin"});
}

TEST(FileReplace, SymbolicLinkTargetHasItsRealFileReplaced)
{
    struct LinkCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link -> text, made in order
        const char* written;                                   // the name written through
        const char* real;                                      // the file that gets the bytes
        FileReplaceMode mode;
    };
    const LinkCase cases[] = {
        {"absolute", {{"here/a.ini", "@real/a.ini"}}, "here/a.ini", "real/a.ini", FileReplaceMode::Replace},
        {"relative", {{"here/a.ini", "../real/a.ini"}}, "here/a.ini", "real/a.ini", FileReplaceMode::Replace},
        {"chain", {{"here/b.ini", "../real/a.ini"}, {"here/a.ini", "b.ini"}}, "here/a.ini", "real/a.ini",
         FileReplaceMode::Replace},
        {"dangling", {{"here/a.ini", "../real/new.ini"}}, "here/a.ini", "real/new.ini", FileReplaceMode::Replace},
        {"dangling, never replace", {{"here/a.ini", "../real/new.ini"}}, "here/a.ini", "real/new.ini",
         FileReplaceMode::NeverReplace},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::create_directories(dir.File("here"));
        fs::create_directories(dir.File("real"));
        WriteText(dir.File("real/a.ini"), "old");
        ASSERT_EQ(::chmod(dir.File("real/a.ini").c_str(), 0640), 0);
        // A leading "@" stands for the scratch folder, whose path is known only at run time, and
        // yields an absolute link. Other texts are stored as they are and resolve from the link's
        // own folder: "../real/a.ini" in here/ leads to real/a.ini.
        for (const auto& [link, text] : c.links)
            fs::create_symlink(text[0] == '@' ? dir.File(text.substr(1)) : text, dir.File(link));
        const std::string realFile = dir.File(c.real);
        // Has to be asked before the write, which creates the file in the dangling cases.
        const bool isNew = !fs::exists(realFile);
        // Taken once the links exist, so the only name the write may add is a real file that was
        // missing. It is appended at the end, hence the second sort.
        auto expected = Entries(dir.Path());
        if (isNew) expected.push_back(c.real);
        std::sort(expected.begin(), expected.end());
        std::string error;
        {
            ScopedUmask mask(022);
            ASSERT_EQ(WriteFileWhole(dir.File(c.written), "new", c.mode, &error), FileWriteResult::Written) << error;
        }
        // The link must survive as a link; putting the new file at the link's own name would pass
        // the byte check read through it but leave the real file old.
        EXPECT_TRUE(fs::is_symlink(dir.File(c.written)));
        EXPECT_EQ(ReadText(realFile), "new");
        // A new file gets 0666 less 022, which is 0644; a replaced one keeps the 0640 set above.
        EXPECT_EQ(ModeOf(realFile), isNew ? 0644u : 0640u);
        EXPECT_EQ(Entries(dir.Path()), expected) << "no temporary file in either folder";
        // By now the real file exists in every case, so even the dangling link that NeverReplace
        // could write through before is refused.
        EXPECT_EQ(WriteFileWhole(dir.File(c.written), "again", FileReplaceMode::NeverReplace),
                  FileWriteResult::Exists);
    }

    ScratchDir dir;
    // The link names itself, so following it never arrives at a file. The write must fail and
    // leave the link alone.
    fs::create_symlink("loop", dir.File("loop"));
    EXPECT_FALSE(ReplaceFileWith(dir.File("loop"), "x"));
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"loop"});
}

TEST(FileReplace, TempNames)
{
    struct NameCase {
        const char* name;
        bool ours;
    };
    // None of these paths is created, so the answer has to come from the text alone: in the last
    // path component, a target name, then ".kovtmp-", then exactly six letters or digits.
    const NameCase cases[] = {
        {"Velmora.ini.kovtmp-Ab3xZ9", true},
        {"log/engine.log.kovtmp-000000", true},
        {"/abs/path/x.kovtmp-aaaaaa", true},
        {".kovtmp-abcdef", false},          // no target name before it
        {"x.kovtmp-abcde", false},          // five random characters
        {"x.kovtmp-abcdefg", false},        // seven
        {"x.kovtmp-abc_ef", false},         // not a letter or digit
        {"x.kovtmp-abcdef.bak", false},
        {"x.tmp", false},
        {"x.XXXXXX", false},
        {"x.kovtmp-abcdef/inside", false},  // the folder's name does not count
        {"", false},
    };
    for (const NameCase& c : cases) EXPECT_EQ(IsFileWriterTempName(c.name), c.ours) << c.name;
}

TEST(FileReplace, StaleTempRemovalTakesOnlyThisWritersFilesInTheFolder)
{
    ScratchDir dir;
    for (const char* name : {"Velmora.ini", "Velmora.ini.kovtmp-Ab3xZ9", "LastGame.pgn.kovtmp-000000",
                             "Velmora.ini.tmp", "x.kovtmp-abcde", "x.XXXXXX", "log/engine.log.kovtmp-q1w2e3"}) {
        fs::create_directories(fs::path(dir.File(name)).parent_path());
        WriteText(dir.File(name), "x");
    }
    // These two have matching names but are a folder and a link, not regular files, so they must
    // stay.
    fs::create_directory(dir.File("folder.kovtmp-abcdef"));
    fs::create_symlink("Velmora.ini", dir.File("link.kovtmp-abcdef"));

    // Counts the two matching files directly in the folder. The one under log/ is left, because
    // the removal does not go into subfolders, and takes a call of its own below.
    EXPECT_EQ(RemoveStaleWriterTemps(dir.Path().string()), 2);
    EXPECT_EQ(Entries(dir.Path()),
              (std::vector<std::string>{"Velmora.ini", "Velmora.ini.tmp", "folder.kovtmp-abcdef/", "link.kovtmp-abcdef",
                                        "log/", "log/engine.log.kovtmp-q1w2e3", "x.XXXXXX", "x.kovtmp-abcde"}));
    EXPECT_EQ(RemoveStaleWriterTemps(dir.File("log")), 1);
    // A folder that does not exist counts as nothing to remove, not as an error.
    EXPECT_EQ(RemoveStaleWriterTemps(dir.File("no such folder")), 0);

    // A write still going on keeps its temporary file.
    int removedMeanwhile = -1;
    ASSERT_EQ(WriteFileWhole(dir.File("Velmora.ini"),
                             [&](const FileSink& sink) {
                                 // Runs from inside the writer, while the new file is still
                                 // unfinished. Removing its temporary file now would leave nothing
                                 // to put in place, so the count must be 0; the starting value of
                                 // -1 would show that the writer never ran.
                                 removedMeanwhile = RemoveStaleWriterTemps(dir.Path().string());
                                 return sink("[SETTINGS]\r\n", 12);
                             }),
              FileWriteResult::Written);
    EXPECT_EQ(removedMeanwhile, 0);
    EXPECT_EQ(ReadText(dir.File("Velmora.ini")), "[SETTINGS]\r\n");
}

} // namespace
