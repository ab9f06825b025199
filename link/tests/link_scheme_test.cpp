// connect.bin and the scheme table: reading damaged files, writing whole
// images safely, and choosing the scheme in use by name.
#include "link_scheme.h"

#include "book_trace.h"
#include "connector.h"
#include "fake_link_desktop.h"
#include "profile.h"
#include "program_folder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

QCoreApplication* App()
{
    static int argc = 1;
    static char name[] = "link_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

LinkScheme NamedScheme(const char* name, int cell)
{
    LinkScheme s{};
    SetFieldText(s.name, sizeof s.name, name);
    SetFieldText(s.titleKeywords, sizeof s.titleKeywords, "client");
    s.cellSize = cell;
    return s;
}

// A table image with count and records given.
std::string Image(std::int32_t count, const std::vector<LinkScheme>& records)
{
    LinkSchemeTable t{};
    t.count = count;
    for (std::size_t i = 0; i < records.size(); ++i) t.schemes[i] = records[i];
    return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

class LinkSchemeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("connect.bin").toStdString();
        SetDebugTraceSink([this](const char* line) { m_trace += line; });
    }
    void TearDown() override { SetDebugTraceSink({}); }

    QTemporaryDir m_dir;
    std::string m_path;
    std::string m_trace;
};

TEST_F(LinkSchemeFileTest, MissingFileLeavesAnEmptyTable)
{
    LinkSchemeTable t;
    std::memset(&t, 0xAB, sizeof t);
    EXPECT_FALSE(ReadLinkSchemeFile(m_path, t));
    EXPECT_EQ(t.count, 0);
    const LinkSchemeTable zero{};
    EXPECT_EQ(std::memcmp(&t, &zero, sizeof t), 0);
}

TEST_F(LinkSchemeFileTest, FullFileWithThreeSchemesInFileOrder)
{
    WriteAll(m_path, Image(3, {NamedScheme("a", 40), NamedScheme("b", 41), NamedScheme("c", 42)}));
    LinkSchemeTable t;
    ASSERT_TRUE(ReadLinkSchemeFile(m_path, t));
    ASSERT_EQ(t.count, 3);
    EXPECT_EQ(LinkSchemeName(t.schemes[0]), "a");
    EXPECT_EQ(LinkSchemeName(t.schemes[2]), "c");
    EXPECT_EQ(t.schemes[1].cellSize, 41);
    EXPECT_EQ(m_trace, "");
}

// A count outside 0..128 lists nothing, keeps the records, and writes them
// back unchanged with the zero count.
TEST_F(LinkSchemeFileTest, CountOutOfRangeReadsAsZeroAndKeepsRecords)
{
    for (const std::int32_t count : {129, -1}) {
        SCOPED_TRACE(count);
        m_trace.clear();
        const std::string image = Image(count, {NamedScheme("kept", 33)});
        WriteAll(m_path, image);
        LinkSchemeTable t;
        ASSERT_TRUE(ReadLinkSchemeFile(m_path, t));
        EXPECT_EQ(t.count, 0);
        EXPECT_EQ(LinkSchemeName(t.schemes[0]), "kept");
        EXPECT_NE(m_trace.find("count " + std::to_string(count)), std::string::npos) << m_trace;
        ASSERT_TRUE(WriteLinkSchemeFile(m_path, t));
        const std::string written = ReadAll(m_path);
        ASSERT_EQ(written.size(), 34820u);
        EXPECT_EQ(written.substr(4), image.substr(4));
        EXPECT_EQ(written.substr(0, 4), std::string(4, '\0'));
    }
}

// Short and long files: the prefix is read, the rest stays zero, one trace
// line names the size.
TEST_F(LinkSchemeFileTest, FileSizes)
{
    struct Case {
        std::size_t size;
        int count;
        bool traced;
    };
    const std::string full = Image(1, {NamedScheme("one", 30)});
    for (const Case c : {Case{276, 1, true}, Case{0, 0, true}, Case{1000, 1, true}, Case{40000, 1, true},
                         Case{34820, 1, false}}) {
        SCOPED_TRACE(c.size);
        m_trace.clear();
        std::string bytes = full.substr(0, std::min(c.size, full.size()));
        bytes.resize(c.size, 'x');
        WriteAll(m_path, bytes);
        LinkSchemeTable t;
        ASSERT_TRUE(ReadLinkSchemeFile(m_path, t));
        EXPECT_EQ(t.count, c.count);
        if (c.size >= 276) {
            EXPECT_EQ(LinkSchemeName(t.schemes[0]), "one");
        }
        if (c.size <= 34820) {
            const LinkScheme zero{};
            for (int i = 1; i < kMaxLinkSchemes; ++i) {
                const std::size_t start = 4 + 272 * static_cast<std::size_t>(i);
                if (start >= c.size) {
                    ASSERT_EQ(std::memcmp(&t.schemes[i], &zero, sizeof zero), 0) << i;
                }
            }
        }
        EXPECT_EQ(m_trace.empty(), !c.traced) << m_trace;
        if (c.traced) {
            EXPECT_EQ(std::count(m_trace.begin(), m_trace.end(), '\n'), 1) << m_trace;
        }
    }
    // 276 bytes read, then written back: a full image.
    WriteAll(m_path, full.substr(0, 276));
    LinkSchemeTable t;
    ASSERT_TRUE(ReadLinkSchemeFile(m_path, t));
    ASSERT_TRUE(WriteLinkSchemeFile(m_path, t));
    EXPECT_EQ(ReadAll(m_path), full);
}

// Texts that fill their whole field are read bounded by the field, and the
// stored bytes stay as they were.
TEST_F(LinkSchemeFileTest, UnterminatedTextsStayInsideTheirFields)
{
    LinkScheme s{};
    std::memset(s.name, 'N', sizeof s.name);
    std::memset(s.titleKeywords, 'K', sizeof s.titleKeywords);
    s.boardX = 0x01020304;
    WriteAll(m_path, Image(1, {s}));
    LinkSchemeTable t;
    ASSERT_TRUE(ReadLinkSchemeFile(m_path, t));
    EXPECT_EQ(LinkSchemeName(t.schemes[0]), std::string(64, 'N'));
    EXPECT_EQ(LinkSchemeKeywords(t.schemes[0]), std::string(128, 'K'));
    EXPECT_EQ(std::memcmp(&t.schemes[0], &s, sizeof s), 0);
    EXPECT_EQ(FindLinkSchemeByName(t, std::string(64, 'N')), &t.schemes[0]);
    EXPECT_EQ(FindLinkSchemeByName(t, std::string(65, 'N')), nullptr);
}

// A write that cannot complete (here: the file size limit) leaves the old
// file as it was.
TEST_F(LinkSchemeFileTest, FailedWriteKeepsTheOldFile)
{
    const std::string old = Image(2, {NamedScheme("x", 1), NamedScheme("y", 2)});
    WriteAll(m_path, old);
    LinkSchemeTable t{};
    t.count = 1;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteLinkSchemeFile(m_path, t);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadAll(m_path), old);
    EXPECT_NE(m_trace.find("WriteLinkSchemeFile"), std::string::npos);
}

// A target that cannot be replaced (a folder in its place) fails the same way, also as root.
TEST_F(LinkSchemeFileTest, WriteOverAFolderFailsAndReports)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("connect.bin"));
    LinkSchemeTable t{};
    EXPECT_FALSE(WriteLinkSchemeFile(m_path, t));
    EXPECT_NE(m_trace.find("WriteLinkSchemeFile"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(LinkSchemeTable, SendModeTexts)
{
    EXPECT_STREQ(LinkSendModeText(0), "HX");
    EXPECT_STREQ(LinkSendModeText(1), "QQ");
    EXPECT_STREQ(LinkSendModeText(2), "拖放");
    EXPECT_EQ(LinkSendModeText(3), nullptr);
    EXPECT_EQ(LinkSendModeText(-1), nullptr);
}

// CONNECT_MODE: empty takes entry 0, the last equal name wins, an unknown
// name keeps the scheme in use.
TEST(LinkSchemeTable, LoadLinkSchemeByConnectMode)
{
    App();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetProfilePath(dir.filePath("Velmora.ini").toStdString());
    const LinkSchemeTable saved = g_linkSchemes;
    InitLinkSchemeTable();
    g_linkSchemes.count = 4;
    g_linkSchemes.schemes[0] = NamedScheme("first", 10);
    g_linkSchemes.schemes[1] = NamedScheme("twin", 11);
    g_linkSchemes.schemes[2] = NamedScheme("other", 12);
    g_linkSchemes.schemes[3] = NamedScheme("twin", 13);
    g_linkSchemes.schemes[4] = NamedScheme("hidden", 14); // past the count

    struct Case {
        const char* mode;
        int cell; // cellSize of the scheme in use afterwards
    };
    CConnector c(nullptr, 0, std::make_unique<CFakeLinkDesktop>());
    for (const Case k : {Case{"", 10}, Case{"twin", 13}, Case{"other", 12}, Case{"missing", 12}, Case{"hidden", 12},
                         Case{"Twin", 12}}) {
        SCOPED_TRACE(k.mode);
        WriteProfileString("SETTINGS", "CONNECT_MODE", k.mode);
        c.LoadLinkScheme();
        EXPECT_EQ(c.m_scheme.cellSize, k.cell);
    }
    // With an empty table, an empty name takes the zero record.
    InitLinkSchemeTable();
    WriteProfileString("SETTINGS", "CONNECT_MODE", "");
    c.LoadLinkScheme();
    EXPECT_EQ(c.m_scheme.cellSize, 0);
    EXPECT_EQ(LinkSchemeKeywords(c.m_scheme), "");
    g_linkSchemes = saved;
    SetProfilePath("");
}

} // namespace
