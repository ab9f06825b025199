// What every pane rests on: the models' row notices, the table adapter over
// them (checked by Qt's model tester), the pane dialog's keys and the
// owner-first rule of a pane's context menu.
#include "app_test_support.h"
#include "frame_test_support.h"
#include "kovelmora_app.h"
#include "list_table_model.h"
#include "main_frame.h"
#include "messages.h"
#include "pane_dialog.h"
#include "profile.h"
#include "program_folder.h"
#include "res_strings.h"
#include "resource_ids.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes every notice as a short text.
class CNoticeLog : public CListModelListener {
public:
    std::vector<std::string> log;
    // Entries read first-last, both inclusive; a "?" marks the notice sent before the change, and
    // "c2:1-1" is column 2 of row 1.
    void RowsAboutToBeInserted(int f, int l) override { Add("+?", f, l); }
    void RowsInserted(int f, int l) override { Add("+", f, l); }
    void RowsAboutToBeRemoved(int f, int l) override { Add("-?", f, l); }
    void RowsRemoved(int f, int l) override { Add("-", f, l); }
    void CellsChanged(int f, int l, int c) override { Add("c" + std::to_string(c) + ":", f, l); }
    void RowSelected(int r) override { log.push_back("sel" + std::to_string(r)); }
    void RowMadeVisible(int r) override { log.push_back("vis" + std::to_string(r)); }
    void ModelAboutToBeReset() override { log.push_back("reset?"); }
    void ModelReset() override { log.push_back("reset"); }

private:
    void Add(const std::string& what, int f, int l) { log.push_back(what + std::to_string(f) + "-" + std::to_string(l)); }
};

using Log = std::vector<std::string>;

// The steps run on one model and build on each other: rows and selection carry over, so moving a
// step changes the row numbers that later steps expect.
TEST(ListModelNotices, EachChangeOfTheRecordIsReportedPrecisely)
{
    CRecordModel m;
    CNoticeLog n;
    n.Listen(&m);
    int coarse = 0;
    m.onChanged = [&] { ++coarse; };
    struct Step {
        std::function<void()> change;
        Log expected;
    } steps[] = {
        {[&] { m.InsertRow(0, "1."); }, {"+?0-0", "+0-0"}},
        {[&] { m.InsertRow(9, ""); }, {"+?1-1", "+1-1"}},          // past the end: appended
        {[&] { m.SetText(1, 2, "35"); }, {"c2:1-1"}},
        {[&] { m.SetItemData(0, 77); }, {"c-1:0-0"}},
        {[&] { m.SetText(5, 1, "x"); }, {}},                       // no such row
        {[&] { m.Select(1); }, {"sel1"}},
        {[&] { m.EnsureVisible(0); }, {"vis0"}},
        {[&] { m.DeleteRowsFrom(1); }, {"-?1-1", "-1-1", "sel-1"}}, // the selection went with its row
        {[&] { m.DeleteRowsFrom(3); }, {}},
        {[&] {
             // While redraw is off, the insert, the text and the selection send no notices of
             // their own; one reset pair stands for all three. They still take effect: the record
             // now has two rows with row 0 selected, which is why DeleteAll next reports 0-1 and
             // then sel-1.
             m.SetRedraw(false);
             m.InsertRow(1, "");
             m.SetText(0, 1, "a");
             m.Select(0);
             m.SetRedraw(true);
         },
         {"reset?", "reset"}},
        {[&] { m.DeleteAll(); }, {"-?0-1", "-0-1", "sel-1"}},
    };
    int i = 0;
    for (Step& s : steps) {
        // Cleared before each step, so that the comparison sees the notices of that step alone.
        n.log.clear();
        s.change();
        EXPECT_EQ(n.log, s.expected) << "step " << i;
        ++i;
    }
    // Eleven steps, less the two that expect an empty log, make 9. The delete that also drops the
    // selection counts once, although it sends three row notices.
    EXPECT_EQ(coarse, 9) << "the coarse notice: one per change, one for the whole redraw-off span";
}

TEST(ListModelNotices, SearchAndOutputModelsReportTheirRows)
{
    CSearchInfoModel s;
    COutputModel o;
    CNoticeLog ns, no;
    ns.Listen(&s);
    no.Listen(&o);
    s.AddTop({"01", "", "0", "0.00", "a"});
    s.AddTop({"02", "", "0", "0.00", "b"});
    s.Clear();
    EXPECT_EQ(ns.log, (Log{"+?0-0", "+0-0", "+?0-0", "+0-0", "reset?", "reset"})) << "the newest row is row 0";
    o.Append("x", kEngineTextColour);
    o.Append("y", kMessageColour);
    o.Clear();
    EXPECT_EQ(no.log, (Log{"+?0-0", "+0-0", "+?1-1", "+1-1", "reset?", "reset"}));

    // At their caps the oldest row goes first: the bottom search row, the
    // first output line.
    for (int i = 0; i < CSearchInfoModel::kMaxRows; ++i) s.AddTop({});
    // Both models were cleared above, so these loops fill them exactly to their caps; the next row
    // is the first that has to push one out.
    for (int i = 0; i < COutputModel::kMaxLines; ++i) o.Append("x", kEngineTextColour);
    ns.log.clear();
    no.log.clear();
    const int last = CSearchInfoModel::kMaxRows - 1, end = COutputModel::kMaxLines - 1;
    s.AddTop({});
    o.Append("y", kEngineTextColour);
    const std::string sl = std::to_string(last), ol = std::to_string(end);
    // The removal is reported completely before the insertion begins, so a listener that counts
    // along never goes past the cap.
    EXPECT_EQ(ns.log, (Log{"-?" + sl + "-" + sl, "-" + sl + "-" + sl, "+?0-0", "+0-0"}));
    EXPECT_EQ(no.log, (Log{"-?0-0", "-0-0", "+?" + ol + "-" + ol, "+" + ol + "-" + ol}));
}

TEST(ListModelNotices, EitherSideMayGoFirst)
{
    // Held outside the block so that it outlives the first model and can be attached to a second
    // one afterwards.
    auto listener = std::make_unique<CNoticeLog>();
    {
        CRecordModel m;
        listener->Listen(&m);
        EXPECT_EQ(listener->Listened(), &m);
    }
    EXPECT_EQ(listener->Listened(), nullptr) << "a model that goes leaves no dangling listener";
    CRecordModel m;
    {
        // The opposite order: this listener is destroyed while m lives on, so m must have dropped
        // it before the insert below.
        CNoticeLog gone;
        gone.Listen(&m);
    }
    listener->Listen(&m);
    m.InsertRow(0, "");  // the listener that went gets nothing (no crash)
    // The two entries are the before and after notices of this one insert; the end of the first
    // model wrote nothing to the log.
    EXPECT_EQ(listener->log.size(), 2u);
}

// The adapter under Qt's own model checks, through inserts at either end,
// removals, resets and cell changes.
TEST(ListTableAdapter, FollowsTheModelUnderQtsModelTester)
{
    apptest::EnsureApp();
    CRecordModel m;
    // The callback answers the display role only. The alignment checked below comes from what
    // SetColumn stored in the adapter.
    CListTableModel t(m, kRecordColumns, [&m](int r, int c, int role) -> QVariant {
        if (role != Qt::DisplayRole) return {};
        return QString::fromStdString(m.Text(r, c));
    });
    t.SetColumn(2, "score", Qt::AlignRight | Qt::AlignVCenter);
    // Fatal mode aborts the run at the first broken model rule, so the changes below are checked
    // even where no EXPECT follows them.
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<int> selected;
    QObject::connect(&t, &CListTableModel::rowSelected, [&](int r) { selected.push_back(r); });

    for (int i = 0; i < 5; ++i) m.InsertRow(i, std::to_string(i));
    m.InsertRow(0, "front");
    // Row 0 is already "front", so the rows become front, 0, 1, middle, 2, 3, 4: seven in all,
    // with "middle" at row 3.
    m.InsertRow(3, "middle");
    m.SetText(3, 2, "35");
    ASSERT_EQ(t.rowCount(), 7);
    EXPECT_EQ(t.data(t.index(0, 0)).toString(), "front");
    EXPECT_EQ(t.data(t.index(3, 2)).toString(), "35");
    EXPECT_EQ(t.data(t.index(3, 2), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(t.headerData(2, Qt::Horizontal).toString(), "score");
    m.Select(4);
    // Rows 0 and 1 stay. The selected row 4 goes, which gives the -1 in selected; the three rows
    // inserted with redraw off then make five, and their reset adds no selection signal.
    m.DeleteRowsFrom(2);
    m.SetRedraw(false);
    for (int i = 0; i < 3; ++i) m.InsertRow(i, "r");
    m.SetRedraw(true);
    EXPECT_EQ(t.rowCount(), 5);
    EXPECT_EQ(selected, (std::vector<int>{4, -1}));

    // An index of another shape or past the rows reads as nothing.
    CRecordModel other;
    CListTableModel t2(other, 3, [](int, int, int) { return QVariant("x"); });
    other.InsertRow(0, "");
    // The index is valid for t2, which has a row 0 by now, but it belongs to another model, so t
    // has to refuse it.
    EXPECT_FALSE(t.data(t2.index(0, 0)).isValid());
    EXPECT_FALSE(t.data(t.index(9, 0)).isValid());
    EXPECT_FALSE(t.setData(t.index(0, 0), "y")) << "read-only without an editor";

    CSearchInfoModel s;
    CListTableModel ts(s, 5, [&s](int r, int, int role) -> QVariant {
        return role == Qt::DisplayRole ? QString::fromStdString(s.Row(r).line) : QVariant();
    });
    QAbstractItemModelTester searchTester(&ts, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int i = 0; i < 50; ++i) s.AddTop({"01", "Exact", "1", "0.00", std::to_string(i)});
    EXPECT_EQ(ts.data(ts.index(0, 4)).toString(), "49");
    s.Clear();
    EXPECT_EQ(ts.rowCount(), 0);
}

// ------------------------------------------------------------ in the real frame

class PaneFrameTest : public ::testing::Test {
protected:
    // The order matters: the program folder and the profile path are set and the settings written
    // before InitInstance starts the program on them.
    void SetUp() override
    {
        apptest::EnsureApp();
        // Named after the running test, so that tests do not share a folder; what an earlier run
        // left there is removed first.
        m_dir = std::string(KOV_TEST_DIR) + "/pane_tmp_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        SetProgramFolder(m_dir);
        SetProfilePath(m_dir + "Velmora.ini");
        WriteProfileString("ENGINE", "ENGINE", "");
        WriteProfileInt("SETTINGS", "ReloadLastGame", 0);
        CKovelmoraApp::SetQuiet(true);
        m_app = std::make_unique<CKovelmoraApp>();
        // A failure here leaves SetUp with m_frame still null, the case TearDown checks for.
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->MainWnd();
        // A maximised or full-screen window would not keep the size set next, so the state is
        // reset first.
        m_frame->setWindowState(Qt::WindowNoState);
        m_frame->resize(900, 700);
        QApplication::processEvents();
    }

    // The test deletes the frame itself, and does so before the application object goes. The
    // counters are fixture members and outlive both, so a command run during closing still has a
    // valid counter.
    void TearDown() override
    {
        if (m_frame) {
            m_frame->close();
            delete m_frame;
        }
        m_app.reset();
        SetProgramFolder("");
        SetProfilePath("");
    }

    // Counts the runs of frame command id.
    int* Spy(int id)
    {
        // Each counter has its own heap allocation, so the pointer held by the handler and the
        // test stays valid when m_counts grows.
        m_counts.push_back(std::make_unique<int>(0));
        int* n = m_counts.back().get();
        m_frame->MapCommand(id, [n] { ++*n; }, [](CCommandState& ui) { ui.Enable(true); });
        return n;
    }

    std::string m_dir;
    std::unique_ptr<CKovelmoraApp> m_app;
    CMainFrame* m_frame = nullptr;
    std::vector<std::unique_ptr<int>> m_counts;
};

TEST_F(PaneFrameTest, EnterReturnAndEscInAPaneRunNothingAndCloseNothing)
{
    auto* pane = new CPaneDialog(999);
    auto* table = new QTableView(pane);
    // Goes at the end of the test body, before TearDown closes the frame, while the adapter, a
    // child of table, is still there.
    CRecordModel rows;
    auto* model = new CListTableModel(rows, 2, [](int, int, int) { return QVariant("x"); }, table);
    table->setModel(model);
    rows.InsertRow(0, "");
    m_frame->SetPaneWidget(ID_PANE_SEARCH, pane);
    m_frame->Pane(ID_PANE_SEARCH)->show();
    m_frame->activateWindow();
    // Key focus needs an active window. This makes the frame active for Qt without waiting for the
    // window system.
    QApplication::setActiveWindow(m_frame);
    table->setFocus();
    table->setCurrentIndex(model->index(0, 0));
    QApplication::processEvents();
    // Without the focus the key checks below would prove nothing, so the test stops here.
    ASSERT_TRUE(table->hasFocus());
    int* moveNow = Spy(ID_MOVE_NOW);
    m_frame->UpdateToolbars();  // the accelerator follows its (now enabled) rule
    int activated = 0;
    // Qt's item views emit activated when Enter or Return reaches them with a current item, hence
    // the current index set above. A count of 0 shows that the keys did not get that far.
    QObject::connect(table, &QAbstractItemView::activated, [&] { ++activated; });
    for (Qt::Key key : {Qt::Key_Enter, Qt::Key_Return, Qt::Key_Escape}) QTest::keyClick(table, key);
    QApplication::processEvents();
    EXPECT_EQ(*moveNow, 0) << "the frame's Enter shortcut stays out of the pane";
    EXPECT_EQ(activated, 0);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_FALSE(m_frame->Pane(ID_PANE_SEARCH)->isHidden());
    // Outside the pane the shortcut still works.
    m_frame->m_pBoardView->setFocus();
    QTest::keyClick(m_frame->m_pBoardView, Qt::Key_Return);
    // The count goes from 0 to 1 with the same key, so the shortcut was live and the zero above
    // was the pane's doing.
    EXPECT_EQ(*moveNow, 1);
}

// A pane with a copy command of its own and one it leaves to the frame.
class CTestPane : public CPaneDialog {
public:
    CTestPane() : CPaneDialog(998) { MapPaneCommand(ID_EDIT_COPY, [this] { ++copies; }); }
    int copies = 0;
};

TEST_F(PaneFrameTest, APaneMenuAsksThePaneFirstThenTheFrameAndGreysTheRest)
{
    auto* pane = new CTestPane;
    m_frame->SetPaneWidget(ID_PANE_SEARCH, pane);
    int* small = Spy(ID_SMALL_BOARD);
    // The frame's own copy is disabled: the pane's rule answers for its item.
    m_frame->MapCommand(ID_EDIT_COPY, [] {}, [](CCommandState& ui) { ui.Enable(false); });
    // Neither the pane nor this test maps 32842, and it is expected grey. The entry with id 0 has
    // no text and does not appear among the states.
    const std::vector<PaneMenuItem> items = {{ID_EDIT_COPY, "复制"}, {32842, "清空(&E)"}, {0, nullptr}, {ID_SMALL_BOARD, "小棋盤查看"}};
    auto choose = [&](int id) {
        std::map<int, bool> enabled;
        // Set up before the menu opens, because the choice has to be made while TrackPaneMenu is
        // showing it.
        apptest::WhenMenuShownChoose(id, enabled);
        TrackPaneMenu(172, items, pane, pane->mapToGlobal(QPoint(5, 5)));
        // The chosen command is posted, not called, so its handler runs only once the events are
        // processed.
        QApplication::processEvents();
        return enabled;
    };
    const std::map<int, bool> states = choose(ID_EDIT_COPY);
    // Copy is enabled although the frame's rule disables it, so the pane's answer wins.
    EXPECT_EQ(states, (std::map<int, bool>{{ID_EDIT_COPY, true}, {32842, false}, {ID_SMALL_BOARD, true}}));
    EXPECT_EQ(pane->copies, 1) << "posted to the pane and run by its own handler";
    choose(ID_SMALL_BOARD);
    EXPECT_EQ(*small, 1) << "a command the pane leaves to the frame runs there";
    // Still 1 from the first choice: the frame's command did not run the pane's copy handler too.
    EXPECT_EQ(pane->copies, 1);
}

TEST(PaneMenuTexts, AMenuOfItsOwnComesBeforeTheBareId)
{
    const std::string path = std::string(KOV_TEST_DIR) + "/pane_menu_texts.lang";
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // reads it. The line with "bad" as its menu does not make Load fail.
    std::ofstream(path) << "[MENU]\n57634=Copy Position\n172/57634=Copy\n132/57634=&Copy\nbad/1=x\n";
    CLanguageTable table;
    ASSERT_TRUE(table.Load(path));
    SetLanguageTable(&table);
    EXPECT_EQ(MenuText(ID_EDIT_COPY, "复制", 172), "Copy");
    EXPECT_EQ(MenuText(ID_EDIT_COPY, "複製(&C)", 132), "&Copy");
    // Menu 128 has no entry of its own, so the bare id answers, as it does below where no menu is
    // given.
    EXPECT_EQ(MenuText(ID_EDIT_COPY, "複製局面", 128), "Copy Position");
    EXPECT_EQ(MenuText(ID_EDIT_COPY, "複製局面"), "Copy Position");
    // The global pointer refers to a local table, so it must be cleared before the test ends. With
    // no table set, the text passed in comes back as it is.
    SetLanguageTable(nullptr);
    EXPECT_EQ(MenuText(ID_EDIT_COPY, QString::fromUtf8("复制"), 172), QString::fromUtf8("复制"));
}

} // namespace
