/*
 * Exercises ShellOpen with a real script written to a scratch folder, then WaveDurationMs and
 * PlaySoundFile with a generated wave and a missing path.
 */
#include "shell.h"
#include "sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

TEST(Shell, StartsAProgramDetachedWithoutAShellAndFailsQuietly)
{
    const std::string dir = std::string(KOV_TEST_DIR) + "/platform_tmp_shell/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A program whose name would mean something to a shell.
    const std::string prog = dir + "tomewright; touch injected";
    {
        std::ofstream(prog) << "#!/bin/sh\necho ran > \"$(dirname \"$0\")/marker\"\n";
    }
    chmod(prog.c_str(), 0755);
    ASSERT_TRUE(ShellOpen(prog));
    // The program runs detached, so its marker can appear after ShellOpen returns; the wait gives
    // up after 100 x 20 ms, two seconds.
    for (int i = 0; i < 100 && !fs::exists(dir + "marker"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(dir + "marker"));
    EXPECT_FALSE(fs::exists(dir + "injected"));
    EXPECT_FALSE(ShellOpen(dir + "rezazuzir"));  // missing: nothing happens, nothing shown
}

TEST(Sound, WaveLengthAndMissingFiles)
{
    const std::string wav = std::string(KOV_BIN_DIR) + "/go.Wav";
    // go.Wav is generated separately with 0.12 s of sound, hence 120 ms; without it this check is
    // skipped.
    if (fs::exists(wav)) {
        EXPECT_NEAR(WaveDurationMs(wav), 120, 2);
    }
    EXPECT_EQ(WaveDurationMs(std::string(KOV_TEST_DIR) + "/no-such.wav"), -1);
    EXPECT_FALSE(PlaySoundFile(std::string(KOV_TEST_DIR) + "/no-such.wav"));
}
