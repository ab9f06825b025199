/*
 * Checks the INI-style settings store and the program folder helpers against real files in a
 * folder made afresh for each test that needs one. Tests put exact bytes on disk, read or change
 * them through CProfile, and compare single values or the whole file text, which pins both the
 * parsing and the layout after a write. Further tests feed it random bytes, a FIFO, a folder, a
 * device and an oversized file, where reads must fall back to defaults and refused writes must
 * change nothing. The program folder and the profile path are shared by the whole process, so
 * tests that set them reset them before they end.
 */
#include "profile.h"
#include "program_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

namespace {

// The folder is named after the running test, so this works only inside one. It is emptied on
// entry, not on exit: leftovers of an earlier run cannot matter, and a second call in one test
// would delete the first call's files.
std::string TempDir()
{
    std::string d = std::string(KOV_TEST_DIR) + "/platform_tmp_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d + "/";
}

// Binary mode keeps CR LF pairs as they are on disk. A file that cannot be opened gives an empty
// string.
std::string ReadAll(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& p, const std::string& s)
{
    std::ofstream out(p, std::ios::binary);
    out << s;
}

} // namespace

TEST(Profile, ReadsLikeThePrivateProfileCalls)
{
    std::string dir = TempDir();
    // Line ends are mixed on purpose, and [settings] comes twice: its second ExecuteCount, 99,
    // must stay hidden behind the 7.
    WriteAll(dir + "a.ini",
             "; comment\r\n"
             "[Settings]\r\n"
             "  ExecuteCount = 7  \r\n"
             "Quoted=\"  spaced  \"\r\n"
             "Neg=-20\r\n"
             "Hex=0x1F\r\n"
             "Junk=abc\r\n"
             "Lead=12abc\r\n"
             "Empty=\r\n"
             "Gbk=\xBA\xEC\xB7\xBD\n"
             "[ENGINE]\n"
             "HASH=128\n"
             "[settings]\n"
             "ExecuteCount=99\n");
    CProfile p(dir + "a.ini");
    EXPECT_EQ(p.GetInt("SETTINGS", "executecount", 0), 7);  // names without case, first section wins
    EXPECT_EQ(p.GetString("settings", "Quoted"), "  spaced  ");
    EXPECT_EQ(p.GetInt("SETTINGS", "Neg", 0), -20);
    // 0x1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(p.GetInt("SETTINGS", "Hex", 0), 31);
    // Text without a number is 0, not the default, and digits count up to the first other
    // character, so 12abc is 12.
    EXPECT_EQ(p.GetInt("SETTINGS", "Junk", 5), 0);
    EXPECT_EQ(p.GetInt("SETTINGS", "Lead", 5), 12);
    // An empty value gives the default as an integer but an empty string as text, because the key
    // does exist.
    EXPECT_EQ(p.GetInt("SETTINGS", "Empty", 5), 5);
    EXPECT_EQ(p.GetString("SETTINGS", "Empty", "d"), "");
    EXPECT_EQ(p.GetString("SETTINGS", "Gbk"), "\xBA\xEC\xB7\xBD");  // raw bytes
    EXPECT_EQ(p.GetInt("engine", "HASH", 64), 128);
    EXPECT_EQ(p.GetInt("ENGINE", "THREAD", 4), 4);
    EXPECT_EQ(p.GetString("NOSUCH", "x", "def"), "def");
    EXPECT_EQ(CProfile(dir + "missing.ini").GetInt("A", "B", 3), 3);
}

TEST(Profile, WritesThroughAndKeepsTheRestOfTheFile)
{
    std::string dir = TempDir();
    // The file starts with bare LF line ends. The comparison below shows that a write turns all of
    // them into CR LF.
    WriteAll(dir + "b.ini", "; keep me\n[SETTINGS]\nTopMost=0\n\n[TIME]\nMode=2\n");
    CProfile p(dir + "b.ini");
    ASSERT_TRUE(p.WriteInt("settings", "TOPMOST", 1));     // existing key keeps its spelling
    ASSERT_TRUE(p.WriteString("SETTINGS", "PLACEMENT", "ABCD"));  // new key at the end of its section
    ASSERT_TRUE(p.WriteString("SKIN", "SKIN_PATH", "\xC6\xA4\xB7\xF4"));  // new section
    std::string text = ReadAll(dir + "b.ini");
    // PLACEMENT lands before the blank line that closes its section, and the new section gets a
    // blank line in front of it.
    EXPECT_EQ(text, "; keep me\r\n[SETTINGS]\r\nTopMost=1\r\nPLACEMENT=ABCD\r\n\r\n[TIME]\r\nMode=2\r\n\r\n[SKIN]\r\nSKIN_PATH=\xC6\xA4\xB7\xF4\r\n");
    // A second object on the same file sees every write at once.
    CProfile q(dir + "b.ini");
    EXPECT_EQ(q.GetInt("SETTINGS", "TopMost", 0), 1);
    EXPECT_EQ(q.GetString("skin", "skin_path"), "\xC6\xA4\xB7\xF4");
    ASSERT_TRUE(q.DeleteKey("SETTINGS", "PLACEMENT"));
    // p made its own writes earlier, yet it must see what q deleted, so an object may not answer
    // from an old copy of the file.
    EXPECT_EQ(p.GetString("SETTINGS", "PLACEMENT", "gone"), "gone");
    ASSERT_TRUE(q.DeleteSection("TIME"));
    EXPECT_EQ(p.GetInt("TIME", "Mode", -1), -1);
    EXPECT_EQ(p.GetKeys("SETTINGS"), std::vector<std::string>{"TopMost"});
}

TEST(Profile, RefusesWritesThatWouldCorruptTheFile)
{
    std::string dir = TempDir();
    CProfile p(dir + "c.ini");
    EXPECT_FALSE(p.WriteString("", "k", "v"));
    // Read back, the line a=b=v would be key a with value b=v, and a line break in a key would
    // split it in two.
    EXPECT_FALSE(p.WriteString("S", "a=b", "v"));
    EXPECT_FALSE(p.WriteString("S", "k\nx", "v"));
    // The value is cut at its first line break and the write still succeeds, so the rest can never
    // become a section of its own.
    ASSERT_TRUE(p.WriteString("S", "k", "one\r\n[EVIL]\r\nx=1"));
    EXPECT_EQ(p.GetString("S", "k"), "one");
    EXPECT_EQ(p.GetString("EVIL", "x", "none"), "none");
    // An unwritable place reports failure and leaves nothing behind.
    CProfile bad(dir + "no/such/dir/x.ini");
    EXPECT_FALSE(bad.WriteInt("S", "k", 1));
}

TEST(Profile, IntegerTextTable)
{
    struct Case { const char* text; int def; int want; } cases[] = {
        {"", 9, 9}, {"   ", 9, 9}, {"0", 9, 0}, {"-1", 9, -1}, {"+5", 9, 5}, {" 42 ", 9, 42},
        {"x", 9, 0}, {"0x10", 9, 16}, {"4294967295", 9, -1}, {"-0", 9, 0},
    };
    // Blank text gives the default, 9 in every row. 4294967295 is 2^32 - 1, which wraps to -1 in
    // 32 bits.
    for (const Case& c : cases) EXPECT_EQ(CProfile::ParseInt(c.text, c.def), c.want) << c.text;
}

TEST(ProgramFolder, IsTheExecutablesFolderWithASlash)
{
    SetProgramFolder("");
    std::string f = ProgramFolder();
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(f));
    // Both sides are made canonical, so a closing slash or a symlink in either path does not
    // matter.
    EXPECT_EQ(std::filesystem::canonical(f), std::filesystem::canonical(KOV_TEST_DIR));
    // The backslash becomes a slash and a closing one is added: /tmp\x turns into /tmp/x/.
    SetProgramFolder("/tmp\\x");
    EXPECT_EQ(ProgramFolder(), "/tmp/x/");
    EXPECT_EQ(ProgramPath("png\\small\\RK.PNG"), "/tmp/x/png/small/RK.PNG");
    SetProgramFolder("");
    EXPECT_EQ(WithoutExeSuffix("Tomewright.EXE"), "Tomewright");
    EXPECT_EQ(WithoutExeSuffix("nimbalt"), "nimbalt");
    std::string dir = TempDir();
    EXPECT_TRUE(MakeDirectory(dir + "log"));
    EXPECT_TRUE(MakeDirectory(dir + "log"));  // existing is fine
    WriteAll(dir + "file", "x");
    // An existing folder counts as success, but a regular file of that name does not.
    EXPECT_FALSE(MakeDirectory(dir + "file"));
}

TEST(Profile, DefaultsToVelmoraIniInTheProgramFolder)
{
    std::string dir = TempDir();
    SetProgramFolder(dir);
    SetProfilePath("");
    EXPECT_EQ(Profile().Path(), dir + "Velmora.ini");
    ASSERT_TRUE(WriteProfileInt("SETTINGS", "ExecuteCount", 3));
    EXPECT_EQ(GetProfileInt("Settings", "executeCount", 0), 3);
    EXPECT_TRUE(std::filesystem::exists(dir + "Velmora.ini"));
    SetProgramFolder("");
    SetProfilePath("");
}

TEST(Profile, GarbageFilesReadAsMissingKeysAndSurviveWrites)
{
    std::string dir = TempDir();
    std::string junk;
    unsigned seed = 7;
    for (int i = 0; i < 4096; ++i) {
        // A fixed seed and unsigned wraparound give the same bytes on every run, so a failure can
        // be repeated. The shift skips the low bits, which repeat quickly in such a generator.
        seed = seed * 1103515245u + 12345u;
        junk += static_cast<char>(seed >> 16);
    }
    // The leading line break ends whatever line the random bytes left open. The later TopMost has
    // no equals sign and must not hide the 1 set earlier.
    junk += "\n[SETTINGS\nTopMost=1\n=\n[]\n[SETTINGS]\n=novalue\nTopMost\n";
    WriteAll(dir + "g.ini", junk);
    CProfile p(dir + "g.ini");
    // "[SETTINGS" without its bracket still names the section.
    EXPECT_EQ(p.GetInt("SETTINGS", "TopMost", 5), 1);
    EXPECT_EQ(p.GetInt("NONE", "x", 5), 5);
    ASSERT_TRUE(p.WriteInt("TIME", "TotalTime", 30));
    EXPECT_EQ(p.GetInt("TIME", "TotalTime", 0), 30);
    // Asked again after the write, to show that rewriting the file kept the section with the
    // broken header.
    EXPECT_EQ(p.GetInt("SETTINGS", "TopMost", 5), 1);
}

TEST(Profile, FilesThatAreNoRegularFilesReadAsMissingWithoutWaiting)
{
    namespace fs = std::filesystem;
    const std::string dir = TempDir();
    // Opening a FIFO for reading normally blocks until a writer comes, which would hang the
    // program on a read of its settings.
    ASSERT_EQ(::mkfifo((dir + "fifo.ini").c_str(), 0644), 0);
    fs::create_directory(dir + "folder.ini");
    fs::create_symlink("/dev/null", dir + "device.ini");
    for (const char* name : {"fifo.ini", "folder.ini", "device.ini"}) {
        const std::string path = dir + name;
        CProfile p(path);
        // Each call on a thread of its own: one still waiting after 5 s waits
        // on the FIFO, and writers that come and go let it go.
        const auto withoutWaiting = [&](auto call) {
            auto result = std::async(std::launch::async, call);
            if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                ADD_FAILURE() << name << ": the profile waits for a writer";
                // The future's destructor waits for its thread too, so the test cannot just give
                // up on a stuck call. A non-blocking open for writing fails while nobody reads;
                // once it succeeds, the close gives the reader its end of file. It repeats because
                // one call may open the file more than once.
                do {
                    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) ::close(fd);
                } while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
            }
            return result.get();
        };
        EXPECT_EQ(withoutWaiting([&] { return p.GetInt("SETTINGS", "ExecuteCount", 7); }), 7) << name;
        EXPECT_TRUE(withoutWaiting([&] { return p.GetKeys("SETTINGS"); }).empty()) << name;
        // Nor is a settings file put in its place.
        EXPECT_FALSE(withoutWaiting([&] { return p.WriteInt("SETTINGS", "ExecuteCount", 1); })) << name;
    }
    EXPECT_EQ(fs::status(dir + "fifo.ini").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory(dir + "folder.ini"));
}

TEST(Profile, AFileTooLargeToBeSettingsReadsAsMissingAndIsKept)
{
    const std::string dir = TempDir();
    const std::string path = dir + "big.ini";
    WriteAll(path, "[SETTINGS]\r\nExecuteCount=3\r\n");
    CProfile p(path);
    ASSERT_EQ(p.GetInt("SETTINGS", "ExecuteCount", 7), 3);
    // Growing the file only adds zero bytes, so the valid lines at its start are untouched and
    // size alone decides.
    std::filesystem::resize_file(path, CProfile::kMaxBytes + 1);
    EXPECT_EQ(p.GetInt("SETTINGS", "ExecuteCount", 7), 7);
    EXPECT_FALSE(p.WriteInt("SETTINGS", "ExecuteCount", 4));
    EXPECT_FALSE(p.DeleteKey("SETTINGS", "ExecuteCount"));
    EXPECT_EQ(std::filesystem::file_size(path), CProfile::kMaxBytes + 1);
    // The limit itself is still allowed. The old 3 comes back, which also shows that the refused
    // write and delete did not touch it.
    std::filesystem::resize_file(path, CProfile::kMaxBytes);
    EXPECT_EQ(p.GetInt("SETTINGS", "ExecuteCount", 7), 3);
}
