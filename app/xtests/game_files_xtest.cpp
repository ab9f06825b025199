// The real program's game files and clipboard on the X display: a game
// opened with Ctrl+O and a typed path; moves played with the mouse that
// survive SIGKILL; positions and games passed through the desktop clipboard
// (xclip) to the program and from it to a second one, in both Chinese
// scripts. The program tells its state through its KOVELMORA_UI_REPORT file.
// Under openbox: the analysis columns kept across restarts in English, and a
// Simplified UTF-8 game opened whole in Traditional Chinese.
// Leaves files_open_dialog.png, files_opened_zh_CN.png, files_restarted.png,
// files_pasted_<locale>.png, files_pasted_gbk.png, files_analysis_played.png,
// files_analysis_restarted.png and files_simplified_zh_TW.png in the test
// folder.
#include "board_geometry.h"
#include "codepage.h"
#include "xtest_support.h"

#include "link_xtest_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {

using namespace xtest;

// Ends in "w", so the first move of a game built on it is red's. GameText puts it in the Fen tag,
// and the GBK test puts it in front of a plain move list.
const QString kStartFen = QStringLiteral("rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w");


// What the program's report says: key=value lines, and the record rows.
struct Report {
    // A key that comes twice keeps its last value. Rows and buttons may repeat, so they are kept
    // in lists of their own.
    std::map<QString, QString> values;
    // In file order, one tab-separated row for each ply: rows[1] is the second ply.
    QStringList rows;
    // A missing key gives an empty string, as a missing report does. Waiting code can therefore
    // compare values without first asking whether the program has written anything.
    QString operator[](const QString& key) const
    {
        auto it = values.find(key);
        return it == values.end() ? QString() : it->second;
    }
    // Searches in report order, so the first rectangle with this id wins. The tests click its
    // centre as a screen point, without adding a window offset.
    std::optional<QRect> Button(int id) const
    {
        for (const auto& [key, value] : buttons)
            if (key == id) return value;
        return std::nullopt;
    }
    std::vector<std::pair<int, QRect>> buttons;
};

// Reads the file afresh on each call. A file that can't be opened gives an empty Report, which
// callers see as "not reported yet" and poll again.
Report ReadReport(const QString& path)
{
    Report r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return r;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const int eq = line.indexOf(QLatin1Char('='));
        // Drops lines without "=" (-1) and lines with nothing before it (0).
        if (eq <= 0) continue;
        // Splits at the first "=" only, so a value may hold more of them: "paste=x enabled=1"
        // gives the key "paste" and the value "x enabled=1". The tests of the Paste state look at
        // the end of that value.
        const QString key = line.left(eq), value = line.mid(eq + 1);
        if (key == QLatin1String("row")) {
            r.rows << value;
        } else if (key == QLatin1String("button")) {
            // Id, left, top, width and height: "32780 10 20 30 40" is button 32780 at (10, 20), 30
            // wide and 40 high. A line with another number of fields is left out.
            const QStringList p = value.split(QLatin1Char(' '));
            if (p.size() == 5)
                r.buttons.emplace_back(p[0].toInt(), QRect(p[1].toInt(), p[2].toInt(), p[3].toInt(), p[4].toInt()));
        } else {
            r.values[key] = value;
        }
    }
    return r;
}

// One running copy of the program in a program folder of its own.
class Program {
public:
    // A constructor can't return a failure, so it is kept in m_ok. Tests check ok() before they
    // write settings or start the program.
    explicit Program(const QString& locale) : m_locale(locale)
    {
        m_ok = m_folder.isValid() && xtest::FillProgramFolder(m_folder.path());
    }
    // The body runs before the members are destroyed, so the program is stopped while its folder
    // still exists.
    ~Program() { Stop(); }

    QString Path(const QString& name) const { return m_folder.filePath(name); }
    QString ReportPath() const { return Path(QStringLiteral("report.txt")); }
    Report Read() const { return ReadReport(ReportPath()); }
    qint64 Pid() const { return m_proc.processId(); }

    // The extra text goes in before [TIME], so its keys belong to [SETTINGS]. It must consist of
    // whole lines: without the final newline, "[TIME]" would be joined to its last key. A failed
    // assertion here leaves only this function, not the test that called it.
    void WriteSettings(const QString& extra = {})
    {
        QFile ini(Path(QStringLiteral("Velmora.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The engine answers quickly and never plays on its own.
        ini.write((QStringLiteral("[SETTINGS]\nPieceSize=1\nBkIndex=0\nPlaySound=0\nUsebook=0\n") + extra +
                   QStringLiteral("[TIME]\nTotalTime=1\nMoveInc=0\nPreStepDepth=3\nTimeoutSec=0\n"))
                      .toUtf8());
    }

    // Starts the program and waits until it reports, placed at x on the screen.
    bool Start(int x, int width)
    {
        // Start is also used for restarts in the same folder. With the old report left there, the
        // last run's "plies" would end the wait below before the new process had reported.
        QFile::remove(ReportPath());
        m_proc.setProgram(Path(QStringLiteral("kovelmora")));
        m_proc.setWorkingDirectory(m_folder.path());
        m_proc.setProcessEnvironment(ProgramEnvironment(m_locale, ReportPath()));
        m_proc.start();
        if (!m_proc.waitForStarted(5000)) return false;
        QElapsedTimer t;
        t.start();
        bool placed = false;
        // Also ends when the process exits, so a program that dies at startup doesn't cost the
        // whole waiting time.
        while (t.elapsed() < kPatienceMs && m_proc.state() == QProcess::Running) {
            Pump(100);
            // The window may not be up yet, so the search is repeated until xdotool succeeds once.
            // The move and resize in the same command act on the window it found. The height is
            // fixed at 1000; x and width let two programs stand side by side.
            if (!placed)
                placed = Xdo({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(Pid()), QStringLiteral("--class"), QStringLiteral("KovelmoraMainWndClass"),
                              QStringLiteral("windowmove"), QString::number(x), QStringLiteral("0"),
                              QStringLiteral("windowsize"), QString::number(width), QStringLiteral("1000")});
            // Both are needed, and either may come first: the window in its place, because tests
            // click at screen points, and a report with "plies" in it.
            if (placed && !Read()[QStringLiteral("plies")].isEmpty()) return true;
        }
        return false;
    }

    // Gives the program the keyboard and presses keys.
    bool Keys(const QStringList& keys)
    {
        // xdotool runs these as one chain: find the window, focus it, wait for the focus (--sync),
        // then press. Without the wait the keys could reach the window that had the keyboard
        // before. The "key" command must come last, since the names added after it are its
        // arguments.
        QStringList args = {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                            QString::number(Pid()), QStringLiteral("--class"), QStringLiteral("KovelmoraMainWndClass"),
                            QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("key"),
                            QStringLiteral("--clearmodifiers")};
        return Xdo(args + keys);
    }

    // Waits until the report satisfies done.
    bool WaitReport(const std::function<bool(const Report&)>& done, int ms = kPatienceMs) const
    {
        // Reads the report again about every 50 ms. The condition may ignore the report and look
        // at something else, as the waits for LastGame.pgn do.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (done(Read())) return true;
            Pump(50);
        }
        // One more look after the deadline, so a change during the last pause still counts. It
        // also makes a wait of 0 ms check once.
        return done(Read());
    }

    // SIGKILL can't be caught, so the program gets no chance to save or to end its engine. What a
    // restart finds was on disk before.
    void Kill()
    {
        // Needed for more than speed: processId() is 0 when nothing runs, and kill(0, SIGKILL)
        // would hit the test's own process group.
        if (m_proc.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(Pid()), SIGKILL);
        // The same QProcess is started again later, and it refuses to start while it still counts
        // as running.
        m_proc.waitForFinished(5000);
    }

    // The destructor calls this too, so it also runs on a program that has already ended or was
    // never started.
    void Stop() { xtest::StopProgram(m_proc); }

    // Engine processes started from this folder that still run.
    int EnginesLeft() const
    {
        // The system gives /proc/<pid>/exe with links resolved, so the engine's path is made
        // canonical before the two are compared.
        int n = 0;
        const QString engine = QFileInfo(Path(QStringLiteral("nimbalt"))).canonicalFilePath();
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            // In /proc, the folders whose names begin with a digit are processes.
            if (!pid[0].isDigit()) continue;
            const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"));
            // The target is empty when the link can't be read, for instance because the process
            // has just ended. The engine's canonical path is empty too if the file doesn't exist,
            // so without the first test such processes would be counted as engines.
            if (!exe.isEmpty() && exe == engine) ++n;
        }
        return n;
    }

    bool ok() const { return m_ok; }

private:
    QString m_locale;
    // Declared before m_proc and so destroyed after it: the folder is removed only once the
    // process object is gone.
    QTemporaryDir m_folder;
    QProcess m_proc;
    bool m_ok = false;
};

// Asks through a separate xclip process, as another desktop program would. Returns raw bytes,
// which callers decode as UTF-8, and nothing when no answer comes.
QByteArray ClipboardText()
{
    QProcess p;
    p.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    // xclip waits for the clipboard's owner to answer, so the time is limited. Callers ask in a
    // loop, and an empty answer only means another try.
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return p.readAllStandardOutput();
}

// A missing file gives an empty string, so waits that look for text in LastGame.pgn go on until it
// is written. Line ends stay as stored, which matters where the whole file is compared with the
// clipboard.
QString FromFile(const QString& path, int cp)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return FromCodePage(f.readAll(), cp);
}

class GameFilesOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the platform check, because platformName() is empty until the
        // application object exists.
        XApp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        for (const char* tool : {"xdotool", "xclip"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << tool << " missing";
        // A missing display or tool skips the test, but a missing program is a failure.
        ASSERT_TRUE(QFile::exists(QStringLiteral(KOV_BIN_DIR "/kovelmora")));
    }
};

// A game of the program's own form: Chinese moves with their comments, in
// the glyphs of the code page (simplified for GBK, traditional for Big5).
QString GameText(int cp)
{
    // The five fields in braces come back as the last five columns of the move's row: 12, 8, 1.5,
    // b9c7, -40. The second comment has an extra field of one blank, which must not show: its row
    // ends in -3, 9, 0.25, ?, ?.
    return QStringLiteral("[Fen \"%1\"]\r\n[Result \"1-0\"]\r\n\r\n1. 炮二平五 {12\t8\t1.5\tb9c7\t-40}\r\n"
                          " %2 {-3\t9\t0.25\t \t?\t?}\r\n1-0")
        .arg(kStartFen, cp == CP_BIG5 ? QStringLiteral("馬８進７") : QStringLiteral("马８进７"));
}

TEST_F(GameFilesOnScreen, ATypedPathOpensAndPlayedMovesSurviveAKill)
{
    Program program(QStringLiteral("zh_CN.UTF-8"));
    ASSERT_TRUE(program.ok());
    program.WriteSettings();
    const QString game = program.Path(QStringLiteral("game.pgn"));
    {
        QFile f(game);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written as GBK bytes, not UTF-8, to match the zh_CN locale of this run.
        f.write(QByteArray::fromStdString(ToCodePage(GameText(CP_GBK), CP_GBK)));
    }
    ASSERT_TRUE(program.Start(0, 1270));
    // Taken before Ctrl+O, so that the file dialog can be told from the windows the program
    // already had.
    const std::set<QString> windows = WindowsOf(program.Pid());
    ASSERT_TRUE(program.Keys({QStringLiteral("ctrl+o")}));
    // The path is typed once the file dialog is up, into it.
    ASSERT_FALSE(WaitForFocusedWindow(program.Pid(), windows).isEmpty()) << "no file dialog with the keyboard";
    // Taken with the dialog up but nothing typed. The next wait ends when the screen differs from
    // it, so Return isn't pressed before the typed text begins to show.
    const QImage before = SettledScreen();
    ASSERT_TRUE(Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), game}));
    ScreenWhen([&](const QImage& shot) { return shot != before; });
    SettledScreen().save(QStringLiteral(KOV_TEST_DIR "/files_open_dialog.png"));
    ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("Return")}));
    // Kept in a variable because ASSERT_TRUE leaves the test at once, and the screen has to be
    // saved before that.
    const bool opened2 = program.WaitReport([](const Report& r) { return r[QStringLiteral("plies")] == QLatin1String("2"); });
    if (!opened2) Screen().save(QStringLiteral(KOV_TEST_DIR "/files_not_opened.png"));
    ASSERT_TRUE(opened2) << "the game did not open";
    SettledScreen().save(QStringLiteral(KOV_TEST_DIR "/files_opened_zh_CN.png"));
    const Report opened = program.Read();
    EXPECT_EQ(opened[QStringLiteral("result")], QStringLiteral("1-0"));
    ASSERT_EQ(opened.rows.size(), 2);
    // Columns: a running index from 0, the move number, the move, then the five fields of its
    // comment.
    EXPECT_EQ(opened.rows[0], QStringLiteral("0\t1.\t炮二平五\t12\t8\t1.5\tb9c7\t-40"));

    // A knight move with the mouse.
    const QImage board = QImage(QStringLiteral(KOV_BIN_DIR "/png/%1/board.png").arg(BoardSkin(1).folder))
                             .convertToFormat(QImage::Format_RGB32);
    const auto at = FindBoard(Screen(), board);
    ASSERT_TRUE(at.has_value()) << "board not found";
    const BoardSkinRow& s = BoardSkin(1);
    // Takes the middle of the piece's box on the board picture and adds the board's place on the
    // screen: a box from 10 to 50 across gives 30 plus the board's left edge.
    auto centre = [&](const char* iccs) {
        const BoardRect b = PieceBox({s.origin, s.cell, s.cell - 2}, Sq(iccs), false);
        return *at + QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    };
    // The horse picked up (its square marked) before it is put down.
    const QImage unpicked = SettledScreen();
    ASSERT_TRUE(Click(centre("h0")));
    // Only the mark's own rectangle is compared, so a change elsewhere on the screen can't pass
    // for a picked-up horse.
    const BoardRect h0 = MarkBox({s.origin, s.cell, s.cell - 2}, Sq("h0"), false);
    const QRect h0Mark = QRect(QPoint(h0.left, h0.top), QPoint(h0.right, h0.bottom)).translated(*at);
    EXPECT_NE(ScreenChangedIn(unpicked, h0Mark).copy(h0Mark), unpicked.copy(h0Mark)) << "the horse was not picked up";
    ASSERT_TRUE(Click(centre("g2")));
    // The two plies of the opened game and this one.
    ASSERT_TRUE(program.WaitReport([](const Report& r) { return r[QStringLiteral("plies")] == QLatin1String("3"); }));
    const Report played = program.Read();
    // LastGame.pgn has the move before the program dies.
    ASSERT_TRUE(program.WaitReport([&](const Report&) {
        // h0 to g2 in the file's notation. The report is ignored here; WaitReport only does the
        // polling.
        return FromFile(program.Path(QStringLiteral("LastGame.pgn")), CP_GBK).contains(QStringLiteral("马二进三"));
    }));

    program.Kill();
    // The engine is a process of its own that the signal didn't reach, so it gets time to notice
    // and end.
    QElapsedTimer t;
    t.start();
    while (program.EnginesLeft() > 0 && t.elapsed() < kPatienceMs) Pump(50);
    EXPECT_EQ(program.EnginesLeft(), 0) << "the engine outlived the killed program";

    // These settings don't contain ReloadLastGame=0, unlike those of the clipboard tests, and the
    // restarted program must bring the game back from its folder.
    ASSERT_TRUE(program.Start(0, 1270));
    SettledScreen().save(QStringLiteral(KOV_TEST_DIR "/files_restarted.png"));
    const Report restarted = program.Read();
    EXPECT_EQ(restarted[QStringLiteral("fen")], played[QStringLiteral("fen")]);
    EXPECT_EQ(restarted[QStringLiteral("plies")], QStringLiteral("3"));
    EXPECT_EQ(restarted.rows, played.rows);
    EXPECT_EQ(restarted[QStringLiteral("result")], QStringLiteral("1-0"));
}

// The parameter is the locale the programs run in.
class ClipboardOnScreen : public GameFilesOnScreen, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClipboardOnScreen, PositionsAndGamesPassBetweenProgramsThroughTheClipboard)
{
    const QString locale = QString::fromLatin1(GetParam());
    // Decides both the glyphs of the game text and how LastGame.pgn is decoded: "zh_TW.UTF-8"
    // gives Big5, other locales GBK.
    const int cp = locale.startsWith(QLatin1String("zh_TW")) ? CP_BIG5 : CP_GBK;
    Program first(locale), second(locale);
    ASSERT_TRUE(first.ok() && second.ok());
    first.WriteSettings(QStringLiteral("ReloadLastGame=0\n"));
    second.WriteSettings(QStringLiteral("ReloadLastGame=0\n"));
    ASSERT_TRUE(first.Start(0, 800));
    // Makes a condition for WaitReport. The flag is captured by value because the returned lambda
    // outlives this call. Only the end of the value is compared, as other text may stand before
    // it.
    const auto pasteIs = [](bool on) {
        return [on](const Report& r) { return r[QStringLiteral("paste")].endsWith(on ? QLatin1String("enabled=1") : QLatin1String("enabled=0")); };
    };
    {
        // The text is on the clipboard only while this object lives, so each block sets how long
        // its offer lasts.
        ClipboardOwner none("no game here");
        EXPECT_TRUE(first.WaitReport(pasteIs(false)));
    }

    // A position from another program: Paste lights up by itself.
    const QString fen = QStringLiteral("rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C2C4/9/RNBAKABNR b");
    {
        // The newline is not part of the position: the report must show the FEN without it.
        ClipboardOwner owner(fen.toUtf8() + "\n");
        ASSERT_TRUE(first.WaitReport(pasteIs(true))) << "Paste did not light up";
        ASSERT_TRUE(first.Keys({QStringLiteral("ctrl+v")}));
        ASSERT_TRUE(first.WaitReport([&](const Report& r) { return r[QStringLiteral("fen")] == fen; }));
        // Read once, without waiting: the program must have saved the position by the time its
        // report shows it.
        EXPECT_TRUE(FromFile(first.Path(QStringLiteral("LastGame.pgn")), cp).contains(QStringLiteral("[Fen \"%1\"]").arg(fen)));
    }
    // Its owner gone, the clipboard is empty: Paste goes off.
    EXPECT_TRUE(first.WaitReport(pasteIs(false)));

    // A game in UTF-8 with its comments.
    {
        // The clipboard text is UTF-8 in both locales, although LastGame.pgn is in the locale's
        // code page.
        ClipboardOwner owner(GameText(cp).toUtf8());
        ASSERT_TRUE(first.WaitReport(pasteIs(true)));
        ASSERT_TRUE(first.Keys({QStringLiteral("ctrl+v")}));
        ASSERT_TRUE(first.WaitReport([](const Report& r) { return r.rows.size() == 2; }));
        const Report pasted = first.Read();
        // Only the comment columns are compared, so this check is the same for both scripts.
        EXPECT_TRUE(pasted.rows[0].endsWith(QStringLiteral("\t12\t8\t1.5\tb9c7\t-40"))) << pasted.rows[0].toStdString();
        EXPECT_TRUE(pasted.rows[1].endsWith(QStringLiteral("\t-3\t9\t0.25\t?\t?"))) << pasted.rows[1].toStdString();
    }

    // Copy position, then copy game, read back as UTF-8.
    ASSERT_TRUE(first.Keys({QStringLiteral("ctrl+c")}));
    // The reference for what follows: its FEN for the copied position, its button for the click
    // and its rows for the second program.
    const Report game = first.Read();
    // The clipboard changes some time after the keys, so it is polled. The check after the loop
    // reads it once more and prints both texts if they differ.
    QElapsedTimer t;
    t.start();
    while (QString::fromUtf8(ClipboardText()) != game[QStringLiteral("fen")] && t.elapsed() < kPatienceMs) Pump(100);
    EXPECT_EQ(QString::fromUtf8(ClipboardText()), game[QStringLiteral("fen")]);

    const auto copyGame = game.Button(32780);
    ASSERT_TRUE(copyGame.has_value()) << "no Copy game button in the report";
    ASSERT_TRUE(Click(copyGame->center()));
    // The copied game must be the same text as the saved one. The bytes differ (code page in the
    // file, UTF-8 on the clipboard), so both are decoded before comparing.
    const QString saved = FromFile(first.Path(QStringLiteral("LastGame.pgn")), cp);
    t.restart();
    while (QString::fromUtf8(ClipboardText()) != saved && t.elapsed() < kPatienceMs) Pump(100);
    EXPECT_EQ(QString::fromUtf8(ClipboardText()), saved);
    EXPECT_TRUE(saved.contains(QStringLiteral("{12\t8\t1.5\tb9c7\t-40}")));

    // ... and into a second program.
    ASSERT_TRUE(second.Start(800, 800));
    ASSERT_TRUE(second.WaitReport(pasteIs(true)));
    ASSERT_TRUE(second.Keys({QStringLiteral("ctrl+v")}));
    const bool pastedThere = second.WaitReport([&](const Report& r) { return r.rows == game.rows; });
    // The screen and the raw report are kept before the assertion below ends the test.
    if (!pastedThere) {
        Screen().save(QStringLiteral(KOV_TEST_DIR "/files_not_pasted.png"));
        QFile f(second.ReportPath());
        f.open(QIODevice::ReadOnly);
        ADD_FAILURE() << f.readAll().toStdString();
    }
    ASSERT_TRUE(pastedThere);
    EXPECT_EQ(second.Read()[QStringLiteral("fen")], game[QStringLiteral("fen")]);
    Screen().save(QStringLiteral(KOV_TEST_DIR "/files_pasted_%1.png").arg(locale.left(5)));
}

// Under zh_CN, a game of 8 plies on the board; the same kind of game as GBK
// bytes on the clipboard ("text/plain", as xclip -t gives it): Ctrl+V brings
// its moves and comments, not an empty game.
TEST_F(GameFilesOnScreen, AGameInGbkBytesIsPastedWithItsMoves)
{
    Program program(QStringLiteral("zh_CN.UTF-8"));
    ASSERT_TRUE(program.ok());
    program.WriteSettings(QStringLiteral("ReloadLastGame=0\n"));
    ASSERT_TRUE(program.Start(0, 1000));
    const auto pasteOn = [](const Report& r) { return r[QStringLiteral("paste")].endsWith(QLatin1String("enabled=1")); };
    {
        // Eight moves, so that the later change to 2 plies can come only from the second paste.
        ClipboardOwner owner((kStartFen + QStringLiteral(" moves h2e2 h9g7 h0g2 i9h9 i0h0 b9c7 b0c2 c6c5\n")).toUtf8());
        ASSERT_TRUE(program.WaitReport(pasteOn));
        ASSERT_TRUE(program.Keys({QStringLiteral("ctrl+v")}));
        ASSERT_TRUE(program.WaitReport([](const Report& r) { return r[QStringLiteral("plies")] == QLatin1String("8"); }));
    }
    // Waits until the first offer is gone. Otherwise the next wait for Paste could be met by the
    // old state, and Ctrl+V would be pressed too early.
    ASSERT_TRUE(program.WaitReport([](const Report& r) { return r[QStringLiteral("paste")].endsWith(QLatin1String("enabled=0")); }));
    const QByteArray gbk = QByteArray::fromStdString(ToCodePage(GameText(CP_GBK), CP_GBK));
    // Not in a block of its own: the bytes must stay on offer until the paste is done.
    ClipboardOwner owner(gbk, QStringLiteral("text/plain"));
    ASSERT_TRUE(program.WaitReport(pasteOn));
    ASSERT_TRUE(program.Keys({QStringLiteral("ctrl+v")}));
    const bool pasted = program.WaitReport([](const Report& r) { return r[QStringLiteral("plies")] == QLatin1String("2"); });
    Screen().save(QStringLiteral(KOV_TEST_DIR "/files_pasted_gbk.png"));
    if (!pasted) {
        QFile f(program.ReportPath());
        f.open(QIODevice::ReadOnly);
        ADD_FAILURE() << f.readAll().toStdString();
    }
    ASSERT_TRUE(pasted);
    const Report r = program.Read();
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[0], QStringLiteral("0\t1.\t炮二平五\t12\t8\t1.5\tb9c7\t-40"));
    EXPECT_TRUE(r.rows[1].contains(QStringLiteral("马８进７"))) << r.rows[1].toStdString();
}

// Under openbox, in English: the computer answers two moves with black and
// its Score/Depth/Time columns go to LastGame.pgn; closed and started again,
// the program shows them again and keeps them in the file; closed once more,
// the file still holds them.
TEST_F(GameFilesOnScreen, TheAnalysisColumnsSurviveRestartsInEnglish)
{
    // Declared before the program and so destroyed after it: the window manager is still there
    // when the program closes.
    lx::CWindowManager wm;
    ASSERT_TRUE(wm.Start()) << wm.Failure();
    Program program(QStringLiteral("C"));
    ASSERT_TRUE(program.ok());
    program.WriteSettings();
    ASSERT_TRUE(program.Start(0, 1270));
    const auto computerBlack = program.Read().Button(32790);
    ASSERT_TRUE(computerBlack.has_value()) << "no Computer Black button in the report";
    ASSERT_TRUE(Click(computerBlack->center()));
    Pump(300);

    const QImage board = QImage(QStringLiteral(KOV_BIN_DIR "/png/%1/board.png").arg(BoardSkin(1).folder))
                             .convertToFormat(QImage::Format_RGB32);
    const auto at = FindBoard(Screen(), board);
    ASSERT_TRUE(at.has_value()) << "board not found";
    const BoardSkinRow& skin = BoardSkin(1);
    auto centre = [&](const char* iccs) {
        const BoardRect b = PieceBox({skin.origin, skin.cell, skin.cell - 2}, Sq(iccs), false);
        return *at + QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    };
    // Each round adds two plies, the mouse move and the computer's answer, so the wait is for 2
    // and then for 4.
    int plies = 0;
    for (const auto& [from, to] : {std::pair<const char*, const char*>{"h2", "e2"}, {"g3", "g4"}}) {
        ASSERT_TRUE(Click(centre(from)));
        Pump(300);
        ASSERT_TRUE(Click(centre(to)));
        plies += 2;
        const QString want = QString::number(plies);
        ASSERT_TRUE(program.WaitReport([&](const Report& r) { return r[QStringLiteral("plies")] == want; }))
            << "the computer did not answer";
    }
    // The rows of the computer's moves carry a score, a depth and a time.
    ASSERT_TRUE(program.WaitReport([](const Report& r) {
        // Column 4 is the depth. value() gives an empty string when the column is missing, and
        // toInt() makes that 0, so a row without analysis counts as not ready.
        return r.rows.size() == 4 && r.rows[1].split(QLatin1Char('\t')).value(4).toInt() > 0 &&
               r.rows[3].split(QLatin1Char('\t')).value(4).toInt() > 0;
    }));
    const Report played = program.Read();
    EXPECT_EQ(played.rows[0].split(QLatin1Char('\t')).value(2), QStringLiteral("H2-E2"));
    // The computer's first answer. With 12, 8 and 1.5 in columns 3 to 5 the text looked for is "
    // {12", "8" and "1.5", each followed by a tab. It stops there, so the later fields of the
    // comment may be anything.
    const QStringList black = played.rows[1].split(QLatin1Char('\t'));
    // As LastGame.pgn writes it: score, depth and time between tabs.
    const QString comment = QStringLiteral(" {%1\t%2\t%3\t").arg(black[3], black[4], black[5]);
    ASSERT_TRUE(program.WaitReport([&](const Report&) {
        return FromFile(program.Path(QStringLiteral("LastGame.pgn")), CP_GBK).contains(comment);
    }));
    Screen().save(QStringLiteral(KOV_TEST_DIR "/files_analysis_played.png"));

    // Two rounds, because the first restart reads a file written after play, while the second
    // reads what a program left that had itself only loaded the game.
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        program.Stop();
        EXPECT_TRUE(FromFile(program.Path(QStringLiteral("LastGame.pgn")), CP_GBK).contains(comment));
        ASSERT_TRUE(program.Start(0, 1270));
        ASSERT_TRUE(program.WaitReport([&](const Report& r) { return r.rows == played.rows; }))
            << program.Read().rows.join(QLatin1Char('\n')).toStdString();
    }
    Screen().save(QStringLiteral(KOV_TEST_DIR "/files_analysis_restarted.png"));
    program.Stop();
    EXPECT_TRUE(FromFile(program.Path(QStringLiteral("LastGame.pgn")), CP_GBK).contains(comment));
}

// Under openbox, in Traditional Chinese: a 35-ply game in UTF-8 with
// simplified characters (进, 车, 马) opens whole with Ctrl+O, its moves shown
// in traditional characters.
TEST_F(GameFilesOnScreen, ASimplifiedUtf8GameOpensWholeInTraditionalChinese)
{
    lx::CWindowManager wm;
    ASSERT_TRUE(wm.Start()) << wm.Failure();
    Program program(QStringLiteral("zh_TW.UTF-8"));
    ASSERT_TRUE(program.ok());
    program.WriteSettings(QStringLiteral("ReloadLastGame=0\n"));
    const QString game = program.Path(QStringLiteral("simplified.pgn"));
    {
        QFile f(game);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 17 full rounds and red's move in the 18th: 17 * 2 + 1 = 35 plies.
        f.write(QStringLiteral("[Event \"全国象棋锦标赛\"]\n[Red \"许银川\"]\n[Black \"吕钦\"]\n[Result \"1-0\"]\n\n"
                               "1. 炮二平五 马8进7 2. 马二进三 车9平8 3. 车一平二 马2进3 4. 兵七进一 卒7进1 "
                               "5. 车二进六 炮8平9 6. 车二平三 炮9退1 7. 马八进七 士4进5 8. 马七进六 炮9平7 "
                               "9. 车三平四 马7进8 10. 炮八平七 炮2进4 11. 车九平八 车1平2 12. 兵五进一 炮2平4 "
                               "13. 车四退二 马8退7 14. 兵五进一 卒5进1 15. 马六进五 马7进5 16. 炮五进四 马3进5 "
                               "17. 车四平五 车8进5 18. 炮七进四 1-0\n")
                    .toUtf8());
    }
    ASSERT_TRUE(program.Start(0, 1270));
    const std::set<QString> windows = WindowsOf(program.Pid());
    ASSERT_TRUE(program.Keys({QStringLiteral("ctrl+o")}));
    // The path is typed once the file dialog is up and has the keyboard.
    ASSERT_FALSE(WaitForFocusedWindow(program.Pid(), windows).isEmpty()) << "no file dialog with the keyboard";
    ASSERT_TRUE(Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), game}));
    Pump(300);
    ASSERT_TRUE(Xdo({QStringLiteral("key"), QStringLiteral("Return")}));
    // The result is checked only after the screenshot, so the picture is there for a failed run
    // too.
    const bool opened = program.WaitReport([](const Report& r) { return r[QStringLiteral("plies")] == QLatin1String("35"); });
    Pump(500);
    Screen().save(QStringLiteral(KOV_TEST_DIR "/files_simplified_zh_TW.png"));
    ASSERT_TRUE(opened) << "plies=" << program.Read()[QStringLiteral("plies")].toStdString();
    const Report r = program.Read();
    ASSERT_EQ(r.rows.size(), 35);
    // The file has 马8进7 with a plain digit; the row must show traditional characters and
    // full-width digits.
    EXPECT_EQ(r.rows[1].split(QLatin1Char('\t')).value(2), QStringLiteral("馬８進７"));
    // Rows count from 0, so 34 is the 35th and last ply.
    EXPECT_EQ(r.rows[34].split(QLatin1Char('\t')).value(2), QStringLiteral("炮七進四!"));  // a capture
    EXPECT_EQ(r[QStringLiteral("result")], QStringLiteral("1-0"));
}

// Names each run by the first five characters, "zh_CN" or "zh_TW", since the "." and "-" of the
// full locale aren't allowed in a test name.
INSTANTIATE_TEST_SUITE_P(Locales, ClipboardOnScreen, ::testing::Values("zh_CN.UTF-8", "zh_TW.UTF-8"),
                         [](const auto& info) { return std::string(info.param).substr(0, 5); });

} // namespace
