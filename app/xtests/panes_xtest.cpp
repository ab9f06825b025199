// The panes of build/bin/kovelmora with its engine nimbalt on the X display,
// under a Traditional Chinese locale: an analysis fills the search lines and
// the engine pane, a search line opens on the thinking board (each row drawn
// as a plain board drawer draws it, with the move's two squares marked), the
// computer plays both sides into the record and its chart, and the record,
// the chart and the small board follow clicks on a new game. One start under
// LANG=C for the English titles. Screenshots: build/tests/panes_*.png.
#include "board_drawer.h"
#include "board_geometry.h"
#include "resource_ids.h"
#include "score_chart.h"
#include "xtest_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QWidget>

#include <map>
#include <set>
#include <sstream>

namespace {

using xtest::Click;
using xtest::Pump;
using xtest::Screen;
using xtest::Xdo;

class PanesOnScreen : public xtest::ProgramOnScreen {
protected:
    void SetUp() override
    {
        ProgramOnScreen::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_report = folder.filePath(QStringLiteral("ui.txt")).toStdString();
        extraEnv.insert(QStringLiteral("KOVELMORA_UI_REPORT"), QString::fromStdString(m_report));
        QFile ini(folder.filePath(QStringLiteral("Velmora.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[SETTINGS]\nPieceSize=1\nBkIndex=0\nReloadLastGame=0\nComputerPonder=0\nUsebook=0\nPlaySound=0\n"
                  "[TIME]\nTotalTime=10\nMoveInc=0\nPreStepDepth=3\nTimeoutSec=0\n");
    }

    // The report's lines by key (a key may have several lines).
    std::multimap<std::string, std::string> Report() const
    {
        std::multimap<std::string, std::string> lines;
        std::ifstream in(m_report);
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos) lines.emplace(line.substr(0, eq), line.substr(eq + 1));
        }
        return lines;
    }
    std::string Value(const std::string& key) const
    {
        const auto r = Report();
        const auto it = r.find(key);
        return it == r.end() ? std::string() : it->second;
    }
    // The line of key whose value starts with prefix (the rest of it).
    std::string Entry(const std::string& key, const std::string& prefix) const
    {
        const auto r = Report();
        for (auto [it, end] = r.equal_range(key); it != end; ++it)
            if (it->second.rfind(prefix, 0) == 0) return it->second.substr(prefix.size());
        return {};
    }
    static QRect Rect(const std::string& text)
    {
        std::istringstream in(text);
        int x = 0, y = 0, w = 0, h = 0;
        if (!(in >> x >> y >> w >> h)) return {};
        return QRect(x, y, w, h);
    }
    bool WaitFor(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            Pump(100);
        }
        return true;
    }
    int Plies() const { return std::atoi(Value("plies").c_str()); }

    // Keys to the main window, or to the window of that title; the caller
    // waits for their effect.
    void Key(const char* keys, const QString& title = QString())
    {
        if (title.isEmpty())
            Xdo({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("KovelmoraMainWndClass"),
                 QStringLiteral("windowfocus"), QStringLiteral("--sync")});
        else
            Xdo({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^") + title + QStringLiteral("$"),
                 QStringLiteral("windowfocus"), QStringLiteral("--sync")});
        Xdo({QStringLiteral("key"), QString::fromLatin1(keys)});
    }
    // The report's line of who the engine plays for and whether it thinks.
    bool EngineState(const char* state) const { return Value("engine-state").find(state) != std::string::npos; }
    // Whether a square of the size-1 board at `at` shows its blue mark.
    bool Marked(const QImage& img, const QPoint& at, const char* iccs) const
    {
        const BoardRect m = Mark(1, iccs);
        return (img.pixel(at.x() + m.left + 2, at.y() + m.top) & 0xFFFFFF) == 0x0000FFu;
    }
    // A move clicked on the board: the piece picked up (its square marked),
    // then put down; returns once the game has at least plies plies.
    bool ClickMove(const QPoint& at, const char* from, const char* to, int plies)
    {
        if (!Click(Centre(at, 1, from))) return false;
        if (!Marked(xtest::ScreenWhen([&](const QImage& img) { return Marked(img, at, from); }), at, from)) return false;
        return Click(Centre(at, 1, to)) && WaitFor([&] { return Plies() >= plies; }, xtest::kPatienceMs);
    }
    bool DoubleClick(const QPoint& p)
    {
        return Xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()), QString::number(p.y()),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                    QStringLiteral("60"), QStringLiteral("1")});
    }
    // Shows a pane in front (its accelerator closes a shown pane, then shows
    // it raised): the pane's place (place, as the report names it) leaves the
    // report, then comes back.
    bool Raise(const char* accel, const char* place)
    {
        const std::string prefix = std::string(place) + " ";
        Key(accel);
        if (!WaitFor([&] { return Entry("place", prefix).empty(); }, xtest::kPatienceMs)) return false;
        Key(accel);
        return WaitFor([&] { return !Entry("place", prefix).empty(); }, xtest::kPatienceMs);
    }

    std::string m_report;
};

bool Blue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 80 && qGreen(c) < 80; }
bool Red(QRgb c) { return qRed(c) > 200 && qBlue(c) < 80 && qGreen(c) < 80; }

int Count(const QImage& img, const QRect& r, bool (*test)(QRgb))
{
    int n = 0;
    const QRect in = r.intersected(img.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x) n += test(img.pixel(x, y));
    return n;
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

// The small board of a position as a plain drawer draws it (no marks).
QImage PlainSmallBoard(const CBoardState& b, const QSize& size, const QColor& background)
{
    CBoardDrawer drawer;
    drawer.LoadBoardSkin(0);
    drawer.m_pBoard = &b;
    return drawer.RenderBoard(size, background).convertToFormat(QImage::Format_RGB32);
}

TEST_F(PanesOnScreen, AnalysisThinkingBoardAutoplayAndRecordClicks)
{
    SetBoardImageFolder(QStringLiteral(KOV_BIN_DIR "/"));
    const auto at = Start(1, QStringLiteral("zh_TW.UTF-8"));
    ASSERT_TRUE(at.has_value()) << "board not found on the screen";
    ASSERT_TRUE(WaitFor([&] { return !Value("plies").empty(); }, xtest::kPatienceMs));

    // F4: the search lines fill the bottom pane, newest (deepest) first.
    Key("F4");
    ASSERT_TRUE(WaitFor([&] { return std::atoi(Value("search-rows").c_str()) >= 3; }, xtest::kPatienceMs));
    const std::vector<std::string> top = Split(Entry("search-row", "0\t"), '\t');
    const std::vector<std::string> second = Split(Entry("search-row", "1\t"), '\t');
    ASSERT_EQ(top.size(), 5u);
    ASSERT_EQ(second.size(), 5u);
    EXPECT_GE(std::atoi(top[0].c_str()), std::atoi(second[0].c_str())) << "newest first";
    EXPECT_TRUE(QString::fromStdString(top[4]).contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
        << "Chinese moves: " << top[4];

    // The engine pane: the engine's text in blue; F3 adds a red message.
    ASSERT_TRUE(Raise("alt+4", "engine-pane"));
    Key("F3");
    const QRect enginePane = Rect(Entry("place", "engine-pane "));
    ASSERT_FALSE(enginePane.isEmpty());
    shot = xtest::ScreenWhen([&](const QImage& img) { return Count(img, enginePane, Blue) > 20 && Count(img, enginePane, Red) > 20; });
    shot.save(QStringLiteral(KOV_TEST_DIR "/panes_analysis_zh.png"));
    EXPECT_GT(Count(shot, enginePane, Blue), 20) << "blue engine text";
    EXPECT_GT(Count(shot, enginePane, Red), 20) << "a red message";
    Key("F4");  // the analysis stops
    ASSERT_TRUE(WaitFor([&] { return EngineState("analysis:0 ") && EngineState("thinking:0"); }, xtest::kPatienceMs))
        << Value("engine-state");

    // A double-click on the top search line opens it on the thinking board.
    const QRect row0 = Rect(Entry("search-place", "0 "));
    ASSERT_FALSE(row0.isEmpty());
    ASSERT_TRUE(DoubleClick(row0.center()));
    ASSERT_TRUE(WaitFor([&] { return Value("think-board") == "思考細節"; }, xtest::kPatienceMs)) << Value("think-board");
    const std::vector<std::string> line = Split(Value("think-line"), ' ');
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(Value("think-rows"), std::to_string(line.size() + 1) + " selected=" + std::to_string(line.size()) + " flipped=0");
    const QRect think = Rect(Value("think-place"));
    const QRect list = Rect(Value("think-list"));
    // Row 0, then each next row with the arrow key.
    Click(list.topLeft() + QPoint(20, 5));
    ASSERT_TRUE(WaitFor([&] { return Value("think-rows").find("selected=0 ") != std::string::npos; }, xtest::kPatienceMs));
    auto position = std::make_unique<CBoardState>();
    BoardFromFen(*position, StartFen);
    CBoardDrawer geometry;
    geometry.LoadBoardSkin(0);
    const QRect boardArea(0, 0, geometry.m_boardWidth, geometry.m_boardHeight);
    const QColor face = QWidget().palette().color(QPalette::Button);
    for (std::size_t r = 0; r <= line.size() && r <= 4; ++r) {
        SCOPED_TRACE(r);
        MoveCode move = 0;
        if (r > 0) {
            Key("Down", QStringLiteral("思考細節"));
            ASSERT_TRUE(WaitFor([&] { return Value("think-rows").find("selected=" + std::to_string(r) + " ") != std::string::npos; }, xtest::kPatienceMs));
            move = IccsToMove(line[r - 1].c_str());
            BoardMakeMove(*position, move);
        }
        const QImage plain = PlainSmallBoard(*position, think.size(), face).copy(boardArea);
        const QRect small(think.topLeft(), boardArea.size());
        if (r == 0) {
            const QImage now = xtest::ScreenWhen([&](const QImage& img) { return img.copy(small) == plain; }).copy(small);
            now.save(QStringLiteral(KOV_TEST_DIR "/panes_think_row0.png"));
            EXPECT_EQ(now, plain) << "the start of the line, unmarked";
            continue;
        }
        const BoardRect a = MarkBox(geometry.Geometry(), MoveSrc(move), false);
        const BoardRect b = MarkBox(geometry.Geometry(), MoveDst(move), false);
        const QRect boxes[2] = {QRect(QPoint(a.left, a.top), QPoint(a.right, a.bottom)).adjusted(-3, -3, 3, 3),
                                QRect(QPoint(b.left, b.top), QPoint(b.right, b.bottom)).adjusted(-3, -3, 3, 3)};
        int inside[2] = {0, 0}, outside = 0;
        // Pixels off the plain board: in the two marked squares, and elsewhere.
        const auto differences = [&](const QImage& now) {
            inside[0] = inside[1] = outside = 0;
            for (int y = 0; y < now.height(); ++y)
                for (int x = 0; x < now.width(); ++x) {
                    if (now.pixel(x, y) == plain.pixel(x, y)) continue;
                    if (boxes[0].contains(x, y)) ++inside[0];
                    else if (boxes[1].contains(x, y)) ++inside[1];
                    else ++outside;
                }
            return inside[0] > 0 && inside[1] > 0 && outside == 0;
        };
        differences(xtest::ScreenWhen([&](const QImage& img) { return differences(img.copy(small)); }).copy(small));
        EXPECT_GT(inside[0], 0);
        EXPECT_GT(inside[1], 0);
        EXPECT_EQ(outside, 0) << "only the move's two squares are marked";
    }
    shot = Screen();
    shot.save(QStringLiteral(KOV_TEST_DIR "/panes_thinkboard_zh.png"));
    Key("Escape", QStringLiteral("思考細節"));
    ASSERT_TRUE(WaitFor([&] { return Value("think-board").empty(); }, xtest::kPatienceMs));

    // The computer plays both sides: rows with scores, depths and times; the
    // chart's red line leaves the middle, the blue mark at the last row.
    ASSERT_TRUE(Raise("alt+1", "record-list"));
    // The engine answers in milliseconds: the toolbar's two computer buttons
    // start and stop it quickly.
    const QRect redButton = Rect(Entry("button", std::to_string(ID_COMPUTER_RED) + " "));
    const QRect blackButton = Rect(Entry("button", std::to_string(ID_COMPUTER_BLACK) + " "));
    ASSERT_FALSE(redButton.isEmpty());
    ASSERT_FALSE(blackButton.isEmpty());
    // Both buttons in one go.
    auto clickBoth = [&] {
        return Xdo({QStringLiteral("mousemove"), QString::number(blackButton.center().x()),
                    QString::number(blackButton.center().y()), QStringLiteral("click"), QStringLiteral("1"),
                    QStringLiteral("mousemove"), QString::number(redButton.center().x()),
                    QString::number(redButton.center().y()), QStringLiteral("click"), QStringLiteral("1")});
    };
    const std::string resultBefore = Value("result");
    ASSERT_TRUE(clickBoth());
    QElapsedTimer playing;
    playing.start();
    bool ended = false;
    while (Plies() < 30 && !ended && playing.elapsed() < 60000) {
        Pump(20);
        const std::string result = Value("result");
        ended = !result.empty() && result != resultBefore;
    }
    ASSERT_TRUE(clickBoth());
    EXPECT_TRUE(Plies() >= 30 || ended) << Plies() << " " << resultBefore << " " << Value("result");
    // Both computers off and the engine idle: the record stands still.
    ASSERT_TRUE(WaitFor([&] { return EngineState("red:0 black:0 thinking:0"); }, xtest::kPatienceMs)) << Value("engine-state");
    const QRect chart = Rect(Entry("place", "chart "));
    ASSERT_FALSE(chart.isEmpty());
    const int mid = chart.top() + chart.height() / 2;
    int redOff = 0, blueColumns = 0;
    // The chart's line off the middle, and the columns of the blue mark.
    const auto chartDrawn = [&](const QImage& img) {
        redOff = blueColumns = 0;
        for (int y = chart.top(); y <= chart.bottom(); ++y)
            for (int x = chart.left(); x <= chart.right(); ++x)
                if (y != mid && (img.pixel(x, y) & 0xFFFFFF) == 0xFF0000u) ++redOff;
        for (int x = chart.left(); x <= chart.right(); ++x)
            if ((img.pixel(x, chart.top() + 2) & 0xFFFFFF) == 0x0000FFu && (img.pixel(x, chart.bottom() - 2) & 0xFFFFFF) == 0x0000FFu)
                ++blueColumns;
        return redOff > 0 && blueColumns == 1;
    };
    shot = xtest::ScreenWhen(chartDrawn);
    chartDrawn(shot);
    shot.save(QStringLiteral(KOV_TEST_DIR "/panes_autoplay_zh.png"));
    const auto report = Report();
    int rows = 0, scored = 0;
    for (auto [it, end] = report.equal_range("row"); it != end; ++it) {
        const std::vector<std::string> cells = Split(it->second, '\t');
        ++rows;
        if (cells.size() >= 6 && !cells[3].empty() && !cells[4].empty() && cells[4] != "0" && !cells[5].empty()) ++scored;
    }
    EXPECT_GE(rows, 10);
    EXPECT_GE(scored, rows - 2) << "the engine's rows carry score, depth and time";
    EXPECT_GT(redOff, 0) << "the score line off the middle";
    EXPECT_EQ(blueColumns, 1) << "the mark at the selected row";

    // A new game of four clicked moves.
    Key("ctrl+n");
    ASSERT_TRUE(WaitFor([&] { return Plies() == 0; }, xtest::kPatienceMs));
    const char* moves[][2] = {{"h2", "e2"}, {"h9", "g7"}, {"h0", "g2"}, {"b9", "c7"}};
    for (int ply = 0; ply < 4; ++ply)
        ASSERT_TRUE(ClickMove(*at, moves[ply][0], moves[ply][1], ply + 1)) << moves[ply][0] << moves[ply][1] << ": " << Plies();
    // Double-click on the second row: ply 2, black's horse marked.
    ASSERT_TRUE(WaitFor([&] { return !Entry("record-row", "1 ").empty(); }, xtest::kPatienceMs));
    ASSERT_TRUE(DoubleClick(Rect(Entry("record-row", "1 ")).center()));
    ASSERT_TRUE(WaitFor([&] { return Plies() == 2; }, xtest::kPatienceMs)) << Plies();
    auto marked = [&](const char* iccs) { return Marked(shot, *at, iccs); };
    shot = xtest::ScreenWhen([&](const QImage& img) {
        return Marked(img, *at, "h9") && Marked(img, *at, "g7") && !Marked(img, *at, "h0");
    });
    EXPECT_TRUE(marked("h9"));
    EXPECT_TRUE(marked("g7"));
    EXPECT_FALSE(marked("h0"));
    // A click on the chart's first point: ply 1.
    const QRect chart2 = Rect(Entry("place", "chart "));
    const int step = ChartStep(chart2.width(), 4);
    ASSERT_TRUE(Click(QPoint(chart2.left() + step / 2, chart2.top() + 30)));
    ASSERT_TRUE(WaitFor([&] { return Plies() == 1; }, xtest::kPatienceMs)) << Plies();
    // "小棋盤查看" from the record's menu (its last item): the game at ply 1.
    const std::set<QString> windows = xtest::WindowsOf(proc.processId());
    ASSERT_TRUE(Click(Rect(Entry("record-row", "0 ")).center(), 3));
    ASSERT_FALSE(xtest::WaitForNewWindow(proc.processId(), windows).isEmpty()) << "no record menu";
    Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120"), QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return Value("think-board") == "棋步信息"; }, xtest::kPatienceMs)) << Value("think-board");
    EXPECT_EQ(Value("think-rows"), "2 selected=1 flipped=0") << "the game as it stands, at its current ply";
    EXPECT_EQ(Value("think-line"), "h2e2");
    shot = xtest::SettledScreen();
    shot.save(QStringLiteral(KOV_TEST_DIR "/panes_smallboard_zh.png"));
}

// The computer plays black with an engine that reports "score mate N". After
// 帥五平四 black mates at once: the record keeps the engine's "mate 1", and on
// the screen the chart's line runs down from the middle to the mating move's
// point, black's advantage, as soon as the move is made.
TEST_F(PanesOnScreen, BlacksMateStandsBelowTheMiddleOfTheChart)
{
    {
        QFile ini(folder.filePath(QStringLiteral("Velmora.ini")));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("[ENGINE]\nENGINE=" KOV_TEST_DIR "/testengine\n");
        QFile game(folder.filePath(QStringLiteral("LastGame.pgn")));
        ASSERT_TRUE(game.open(QIODevice::WriteOnly));
        game.write("[Fen \"3k5/9/9/9/9/9/9/r8/1r7/4K4 w\"]\r\n[Result \"*\"]\r\n\r\n");
    }
    QFile ini(folder.filePath(QStringLiteral("Velmora.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QByteArray settings = ini.readAll().replace("ReloadLastGame=0", "ReloadLastGame=1");
    ini.close();
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(settings);
    ini.close();
    extraEnv.insert(QStringLiteral("TESTENGINE_RULES"), QStringLiteral("go => say info depth 1 score mate 1 pv a2a0 | bestmove a2a0"));
    SetBoardImageFolder(QStringLiteral(KOV_BIN_DIR "/"));
    const auto at = Start(1, QStringLiteral("zh_TW.UTF-8"));
    ASSERT_TRUE(at.has_value()) << "board not found on the screen";
    ASSERT_TRUE(WaitFor([&] { return Value("plies") == "0"; }, xtest::kPatienceMs));
    ASSERT_TRUE(Raise("alt+1", "record-list"));
    const QRect blackButton = Rect(Entry("button", std::to_string(ID_COMPUTER_BLACK) + " "));
    ASSERT_FALSE(blackButton.isEmpty());
    ASSERT_TRUE(Click(blackButton.center()));
    ASSERT_TRUE(WaitFor([&] { return EngineState(" black:1 "); }, xtest::kPatienceMs)) << Value("engine-state");
    ASSERT_TRUE(ClickMove(*at, "e0", "f0", 1));
    ASSERT_TRUE(WaitFor([&] { return Plies() == 2; }, xtest::kPatienceMs)) << Plies();
    ASSERT_TRUE(WaitFor([&] { return Split(Entry("row", "1\t"), '\t').size() >= 3; }, xtest::kPatienceMs));
    const std::vector<std::string> mate = Split(Entry("row", "1\t"), '\t');
    EXPECT_EQ(mate[2], "mate 1");
    const QRect chart = Rect(Entry("place", "chart "));
    ASSERT_FALSE(chart.isEmpty());
    const int mid = chart.top() + chart.height() / 2;
    int above = 0, below = 0;
    // The chart's red line: pixels above and below the middle.
    const auto line = [&](const QImage& img) {
        above = below = 0;
        for (int y = chart.top(); y <= chart.bottom(); ++y)
            for (int x = chart.left(); x <= chart.right(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == 0xFF0000u) {
                    if (y < mid) ++above;
                    if (y > mid) ++below;
                }
        return above == 0 && below >= 5;
    };
    shot = xtest::ScreenWhen(line);
    line(shot);
    shot.save(QStringLiteral(KOV_TEST_DIR "/panes_black_mates_zh.png"));
    EXPECT_EQ(above, 0);
    EXPECT_GE(below, 5) << "the line down to black's mate";
}

TEST_F(PanesOnScreen, EnglishTitlesAndCoordinateLines)
{
    const auto at = Start(1, QStringLiteral("C"));
    ASSERT_TRUE(at.has_value()) << "board not found on the screen";
    ASSERT_TRUE(WaitFor([&] { return !Value("plies").empty(); }, xtest::kPatienceMs));
    Key("F4");
    ASSERT_TRUE(WaitFor([&] { return std::atoi(Value("search-rows").c_str()) >= 2; }, xtest::kPatienceMs));
    Key("F4");
    ASSERT_TRUE(WaitFor([&] { return EngineState("analysis:0 ") && EngineState("thinking:0"); }, xtest::kPatienceMs))
        << Value("engine-state");
    ASSERT_TRUE(Raise("alt+1", "record-list"));
    shot = xtest::SettledScreen();
    shot.save(QStringLiteral(KOV_TEST_DIR "/panes_english.png"));
    const std::vector<std::string> top = Split(Entry("search-row", "0\t"), '\t');
    ASSERT_EQ(top.size(), 5u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-I][0-9]-[A-I][0-9]")).match(QString::fromStdString(top[4])).hasMatch())
        << top[4];
    for (int id : {ID_PANE_RECORD, ID_PANE_ENGINE, ID_PANE_SEARCH}) {
        const std::string pane = Entry("pane", std::to_string(id) + " ");
        EXPECT_FALSE(pane.empty()) << id;
        EXPECT_TRUE(QString::fromStdString(pane).contains(QRegularExpression(QStringLiteral("^[ -~]+$")))) << pane;
    }
}

} // namespace
