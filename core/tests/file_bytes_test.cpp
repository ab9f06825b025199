// The files the programs read are opened only when they are regular files: a
// FIFO (whose open would wait for a writer), a folder or a device reads as
// missing at once, and a regular file, or a link to one, reads as usual.
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

namespace fs = std::filesystem;

namespace {

std::string TempDir()
{
    const std::string d = std::string(KOV_TEST_DIR) + "/file_bytes_" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(d);
    fs::create_directories(d);
    return d + "/";
}

// Runs open on a thread of its own. One still waiting after 5 s waits on the
// FIFO at fifo: a writer that comes and goes lets it go, and the test fails.
template <class Open>
auto WithoutWaiting(const std::string& fifo, Open open)
{
    auto result = std::async(std::launch::async, open);
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << fifo << ": the open waits for a writer";
        do {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        } while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
    }
    return result.get();
}

} // namespace

TEST(RegularFiles, OnlyRegularFilesOpenAndNothingWaits)
{
    const std::string dir = TempDir();
    std::ofstream(dir + "file", std::ios::binary) << "abc";
    fs::create_symlink(dir + "file", dir + "link");
    ASSERT_EQ(::mkfifo((dir + "fifo").c_str(), 0644), 0);
    fs::create_directory(dir + "folder");
    fs::create_symlink("/dev/null", dir + "device");
    const struct {
        const char* name;
        bool regular;
        int error;
    } cases[] = {
        {"file", true, 0}, {"link", true, 0}, {"fifo", false, EINVAL}, {"folder", false, EISDIR},
        {"device", false, EINVAL}, {"missing", false, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + c.name;
        EXPECT_EQ(IsRegularFile(path), c.regular);
        for (int access : {O_RDONLY, O_RDWR}) {
            const auto [fd, error] = WithoutWaiting(path, [&] {
                const int fd = OpenRegularFile(path, access);
                return std::make_pair(fd, errno);
            });
            EXPECT_EQ(fd >= 0, c.regular) << access;
            if (fd < 0) {
                EXPECT_EQ(error, c.error) << access;
                continue;
            }
            // Reads and writes block as usual, and no child process inherits it.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            char buf[4] = {};
            EXPECT_EQ(::read(fd, buf, sizeof buf), 3);
            ::close(fd);
        }
        for (bool writing : {false, true}) {
            std::FILE* f = WithoutWaiting(path, [&] { return OpenRegularStream(path, writing); });
            EXPECT_EQ(f != nullptr, c.regular) << writing;
            if (f) std::fclose(f);
        }
        std::vector<std::uint8_t> bytes;
        const FileReadStatus status = WithoutWaiting(path, [&] { return ReadFileBytes(path, 100, bytes); });
        EXPECT_EQ(status, c.regular ? FileReadStatus::Ok : FileReadStatus::CannotOpen);
        EXPECT_EQ(bytes.size(), c.regular ? 3u : 0u);
    }
    EXPECT_EQ(fs::status(dir + "fifo").type(), fs::file_type::fifo);
}
