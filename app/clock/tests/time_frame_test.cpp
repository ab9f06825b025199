// The frame's time-control steps on a real main window and board view, with
// the settings in a Velmora.ini of a scratch program folder.
#include "board_view.h"
#include "clock_test_support.h"
#include "kovelmora_app.h"
#include "main_frame.h"
#include "profile.h"
#include "program_folder.h"
#include "time_frame.h"
#include "time_page.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>

namespace {

class TimeFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without
        // its scratch folder.
        apptest::TestApp();
        ASSERT_TRUE(dir.isValid());
        CKovelmoraApp::SetQuiet(true);
        SetProgramFolder(dir.path().toStdString());
        SetProfilePath(ProgramPath("Velmora.ini"));
    }
    void TearDown() override
    {
        // The frame is destroyed while the scratch folder is still the program folder. The
        // directory itself goes later, with the member dir.
        frame.reset();
        SetProgramFolder("");
    }
    // The frame already reads the profile while it is constructed, so a test must write its
    // settings before calling this.
    void MakeFrame()
    {
        frame = std::make_unique<CMainFrame>();
        view = new CBoardView(frame.get());
        frame->m_pBoardView = view;
    }

    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;
    CBoardView* view = nullptr;
};

TEST_F(TimeFrameTest, StartUpLoadsAndNewGameResetsTheViewsClocks)
{
    WriteProfileInt("TIME", "TotalTime", 7);
    WriteProfileInt("TIME", "MoveInc", 2);
    WriteProfileInt("SETTINGS", "FollowBookCount", 12);
    MakeFrame();
    EXPECT_EQ(frame->m_followBookCount, 12);
    EXPECT_EQ(FrameTimeControl(*frame).Settings().totalTime, 7);

    frame->ApplyTimeSettings(nullptr);
    // 7 minutes x 60 x 1000 = 420000 ms, set on both sides by the full reset that a null page asks
    // for.
    EXPECT_EQ(view->m_redClock->GetRemainingTime(), 420000);
    EXPECT_EQ(view->m_blackClock->GetRemainingTime(), 420000);

    // The go line counts the frame's own early-move counter.
    frame->m_computerBlack = 1;
    frame->m_earlyMoveCounter = 1;
    // An early search plans with four fifths of the default 25 moves, 25 x 4 / 5 = 20, and uses up
    // the single count set above. The next line therefore carries the full 25.
    EXPECT_EQ(BuildGoCommand(*frame, 1), "go wtime 420000 winc 2 btime 420000 binc 2 movestogo 20");
    EXPECT_EQ(frame->m_earlyMoveCounter, 0);
    EXPECT_EQ(BuildGoCommand(*frame, 1), "go wtime 420000 winc 2 btime 420000 binc 2 movestogo 25");

    // Side 0 is red: its clock stops and black's starts.
    RunClocksAfterMove(*frame, 0);
    EXPECT_TRUE(view->m_blackClock->IsRunning());
    EXPECT_FALSE(view->m_redClock->IsRunning());
    StopBothClocks(*frame);
    EXPECT_FALSE(view->m_blackClock->IsRunning());
}

TEST_F(TimeFrameTest, SettingsPageAppliesThroughTheFrame)
{
    MakeFrame();
    frame->ApplyTimeSettings(nullptr);
    // A value no setting produces, so the 1200000 below can come only from the reset.
    view->m_redClock->SetRemainingTime(5000);

    CTimePage page;  // the program's profile
    page.SetValues(FrameTimeControl(*frame).Settings());
    page.OnInitDialog();
    page.Radio(IDC_TIME_MODE_SPAN)->click();
    page.Edit(IDC_SPAN1_TIME)->setText(QStringLiteral("20"));
    page.Edit(IDC_SPAN1_MOVES)->setText(QStringLiteral("40"));
    ASSERT_TRUE(page.OnApply());
    ASSERT_TRUE(page.IsPageModified());
    EXPECT_EQ(GetProfileInt("TIME", "TimeSpan1Time", 0), 20);

    ApplyTimeSettings(*frame, page);
    // The span time went from the opening 30 to 20 minutes, 20 x 60 x 1000 ms. Had it stayed at
    // 30, the clock would have kept its 5000.
    EXPECT_EQ(view->m_redClock->GetRemainingTime(), 1200000);
    EXPECT_EQ(view->m_blackClock->SpanMovesLeft(), 40);
    EXPECT_EQ(FrameTimeControl(*frame).Settings().timeMode, 1);
}

// With no clocks attached the settings are still reloaded, but nothing is reset and the go line
// has no times to give.
TEST_F(TimeFrameTest, WithoutBoardViewOnlySettingsLoad)
{
    WriteProfileInt("TIME", "TimeMode", 1);
    frame = std::make_unique<CMainFrame>();
    frame->ApplyTimeSettings(nullptr);
    EXPECT_EQ(FrameTimeControl(*frame).Settings().timeMode, 1);
    EXPECT_EQ(BuildGoCommand(*frame, 0), "go");
}

}  // namespace
