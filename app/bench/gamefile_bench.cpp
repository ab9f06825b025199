// gamefile_bench [ROUNDS]: the main window's game files on a game of 2047
// plies with every comment column filled: building the saved text, saving
// LastGame.pgn (written whole and synced), and opening the saved game, whose
// engine restart is timed on its own. The window is offscreen; the files go
// to a scratch folder beside the program (the disk LastGame.pgn lives on).
// Goals: text under 10 ms, save under 30 ms, open under 0.5 s without the
// engine restart.
#include "main_frame.h"
#include "profile.h"
#include "program_folder.h"
#include "program_text.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Timing {
    double mean = 0, worst = 0;
};

Timing Time(int rounds, const std::function<void()>& run)
{
    Timing t;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        t.mean += ms / rounds;
        t.worst = std::max(t.worst, ms);
    }
    return t;
}

bool Report(const char* what, const Timing& t, double goalMs)
{
    const bool met = t.mean < goalMs;
    std::printf("%-34s mean %8.2f ms  worst %8.2f ms  goal < %6.1f ms  %s\n", what, t.mean, t.worst, goalMs,
                met ? "met" : "MISSED");
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const std::string bin = ProgramFolder();
    const std::string folder = bin + "gamefile_bench.tmp/";
    std::filesystem::remove_all(folder);
    MakeDirectory(folder);
    MakeDirectory(folder + "log");
    SetProgramFolder(folder);
    SetProfilePath(folder + "Velmora.ini");
    WriteProfileString("ENGINE", "ENGINE", bin + "nimbalt");
    WriteProfileInt("SETTINGS", "Usebook", 0);
    WriteProfileInt("SETTINGS", "PlaySound", 0);
    InstallProgramHeaderDefaults();

    bool met = true;
    {
        CMainFrame frame;
        frame.PreCreateWindow();
        frame.OnCreate();
        frame.ApplyTimeSettings(nullptr);

        // Knights out and back: the longest game the record keeps.
        std::string game = std::string(StartFen) + " moves";
        static const char* cycle[] = {"h0g2", "h9g7", "g2h0", "g7h9"};
        for (int i = 0; i < kMaxGamePlies; ++i) game += std::string(" ") + cycle[i % 4];
        frame.SetPosition(game.c_str());
        for (int r = 0; r < frame.m_recordModel.Count(); ++r) {
            const char* columns[] = {"-1234", "24", "123.456", "h9g7", "-1234"};
            for (int c = 0; c < 5; ++c) frame.m_recordModel.SetText(r, c + 2, columns[c]);
        }
        std::printf("game: %d plies, saved text %zu bytes\n", frame.m_recordModel.Count(), frame.BuildGameText().size());

        met &= Report("BuildGameText", Time(rounds, [&] { frame.BuildGameText(); }), 10);
        met &= Report("SaveLastGame (with fsync)", Time(rounds, [&] { frame.SaveLastGame(); }), 30);

        const std::string path = folder + "bench.pgn";
        std::ofstream(path, std::ios::binary) << frame.BuildGameText();
        const int openRounds = std::max(1, rounds / 4);
        const Timing restart = Time(openRounds, [&] { frame.RestartEngine(); });
        const Timing open = Time(openRounds, [&] { frame.OpenGameFile(path); });
        std::printf("%-34s mean %8.2f ms  worst %8.2f ms\n", "engine restart", restart.mean, restart.worst);
        std::printf("%-34s mean %8.2f ms  worst %8.2f ms\n", "OpenGameFile with the restart", open.mean, open.worst);
        Timing without;
        without.mean = open.mean - restart.mean;
        without.worst = open.worst - restart.mean;
        met &= Report("OpenGameFile without the restart", without, 500);
        if (frame.m_recordModel.Count() != kMaxGamePlies || frame.m_recordModel.Text(kMaxGamePlies - 1, 4) != "123.456") {
            std::printf("the opened game lost its moves or comments\n");
            met = false;
        }
        frame.OnClose();
        frame.OnDestroy();
    }
    std::filesystem::remove_all(folder);
    return met ? 0 : 1;
}
