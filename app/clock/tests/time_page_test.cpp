/*
 * Drives the time settings page through its own controls against an in-memory profile. Values go
 * in with SetValues, reach the controls when the page is initialised by show or OnInitDialog, and
 * come back through OnApply, which either writes the profile or reports one message and writes
 * nothing. The tests cover field checks, the enabling of fields by mode, the modified flag, and
 * the hand-over to CTimeControl, which reloads the profile and compares it with the page's opening
 * values.
 */
#include "clock_test_support.h"
#include "time_page.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include <memory>

namespace {

// Gives each test an initialised page in whole-game mode. The profile is declared before the page
// built on it, so it is destroyed after the page.
class TimePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::TestApp();
        TimeSettings s;
        // These three differ from their defaults, so a field filled from the wrong setting, or not
        // filled, shows up in the first test. TotalTime stays at its default 30.
        s.preStepTime = 4;
        s.timeoutSec = 6;
        s.timeSpan2Time = 45;
        page = std::make_unique<CTimePage>(profile);
        page->SetValues(s);
        page->SetMessageHandler([this](const QString& m) { messages << m; });
        page->show();  // initialises the page
    }
    // Selecting everything first matters: inserting "5" into a field that holds "3" would
    // otherwise leave both digits in it.
    void Type(int id, const QString& text)
    {
        QLineEdit* e = page->Edit(id);
        e->selectAll();
        e->insert(text);  // as typed: replaces the selection
    }

    FakeProfile profile;
    std::unique_ptr<CTimePage> page;
    QStringList messages;
};

TEST_F(TimePageTest, OpensWithValuesModeAndFieldStates)
{
    EXPECT_EQ(page->windowTitle(), QStringLiteral("時間控制"));
    EXPECT_EQ(page->Edit(IDC_PRESTEP_TIME)->text(), "4");
    EXPECT_EQ(page->Edit(IDC_TIMEOUT_SEC)->text(), "6");
    EXPECT_EQ(page->Edit(IDC_SPAN2_TIME)->text(), "45");
    EXPECT_EQ(page->Edit(IDC_TOTAL_TIME)->text(), "30");
    EXPECT_TRUE(page->Radio(IDC_TIME_MODE_WHOLE)->isChecked());
    EXPECT_FALSE(page->Radio(IDC_TIME_MODE_SPAN)->isChecked());
    EXPECT_TRUE(page->Edit(IDC_TOTAL_TIME)->isEnabled());
    EXPECT_TRUE(page->Edit(IDC_TIMEOUT_SEC)->isEnabled());
    // The page opens in whole-game mode, so the four span fields are locked while the fields in
    // the next loop can be edited.
    for (int id : {IDC_SPAN1_MOVES, IDC_SPAN1_TIME, IDC_SPAN2_MOVES, IDC_SPAN2_TIME})
        EXPECT_FALSE(page->Edit(id)->isEnabled()) << id;
    for (int id : {IDC_PRESTEP_TIME, IDC_PRESTEP_DEPTH, IDC_MOVES_TO_GO, IDC_MOVE_INC, IDC_OPERATE_TIME})
        EXPECT_TRUE(page->Edit(id)->isEnabled()) << id;
    // Filling the controls does not count as a change.
    EXPECT_FALSE(page->IsPageModified());
    // An untouched page applies its values unchanged.
    EXPECT_TRUE(page->OnApply());
    // The comparison covers every member, including followBookCount, which is not among the saved
    // keys. It matches because both sides hold the default 20.
    EXPECT_EQ(LoadTimeSettings(profile), page->Values());
    EXPECT_TRUE(messages.isEmpty());
}

// Uses its own page, since the mode has to be set before the controls are initialised and the
// fixture's page is already open.
TEST_F(TimePageTest, SpanModeOpensWithSpanFields)
{
    TimeSettings s;
    s.timeMode = 1;
    CTimePage p(profile);
    p.SetValues(s);
    p.OnInitDialog();
    EXPECT_TRUE(p.Radio(IDC_TIME_MODE_SPAN)->isChecked());
    EXPECT_FALSE(p.Edit(IDC_TOTAL_TIME)->isEnabled());
    EXPECT_FALSE(p.Edit(IDC_TIMEOUT_SEC)->isEnabled());
    EXPECT_TRUE(p.Edit(IDC_SPAN1_TIME)->isEnabled());
    EXPECT_EQ(p.OpeningValues().timeMode, 1);
}

// Each row enters one text in one field of a fresh page. The rows sit on both sides of the limits,
// such as 600 and 601 for the total time, and 3000000000 is refused because it exceeds the largest
// int, 2147483647. Blanks around a number are accepted, zero passes for the moves of a span, and
// the increment may be negative.
TEST_F(TimePageTest, RefusesBadFieldsWithTheFieldCheckMessages)
{
    const QString range = QStringLiteral("「請填入一個在%1和%2之間的整數。」");
    const QString positive = QStringLiteral("「請填入一個正整數。」");
    const QString integer = QStringLiteral("請鍵入一個整數。");
    struct Case {
        int id;
        const char* text;
        QString message;  // empty: accepted
    } cases[] = {
        {IDC_TOTAL_TIME, "0", range.arg(1).arg(600)},
        {IDC_TOTAL_TIME, "601", range.arg(1).arg(600)},
        {IDC_TOTAL_TIME, "600", {}},
        {IDC_TOTAL_TIME, " 1 ", {}},
        {IDC_OPERATE_TIME, "61", range.arg(0).arg(60)},
        {IDC_OPERATE_TIME, "-1", range.arg(0).arg(60)},
        {IDC_OPERATE_TIME, "0", {}},
        {IDC_MOVES_TO_GO, "4", range.arg(5).arg(40)},
        {IDC_MOVES_TO_GO, "41", range.arg(5).arg(40)},
        {IDC_MOVES_TO_GO, "40", {}},
        {IDC_PRESTEP_TIME, "abc", positive},
        {IDC_PRESTEP_TIME, "-3", positive},
        {IDC_PRESTEP_TIME, "", positive},
        {IDC_PRESTEP_TIME, "3000000000", positive},
        {IDC_SPAN1_TIME, "1.5", positive},
        {IDC_SPAN2_MOVES, "0", {}},
        {IDC_MOVE_INC, "x", integer},
        {IDC_MOVE_INC, "", integer},
        {IDC_MOVE_INC, "-2", {}},
        {IDC_MOVE_INC, "+7", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " '" + c.text + "'");
        CTimePage p(profile);
        QStringList shown;
        p.SetMessageHandler([&](const QString& m) { shown << m; });
        p.OnInitDialog();
        // A fresh page starts in whole-game mode with the span fields disabled, and a bad entry in
        // a disabled field would not be refused. Switching the mode first makes the check apply to
        // it.
        if (!p.Edit(c.id)->isEnabled()) p.Radio(IDC_TIME_MODE_SPAN)->click();
        p.Edit(c.id)->setText(QString::fromUtf8(c.text));
        // Drops the writes of earlier rows, so the counts below belong to this OnApply alone.
        profile.writes.clear();
        const bool ok = p.OnApply();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(shown.isEmpty());
            // One write for each TIME key that SaveTimeSettings stores; a key added there changes
            // this number.
            EXPECT_EQ(profile.writes.size(), 12u);
        } else {
            EXPECT_FALSE(ok);
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0], c.message);
            EXPECT_TRUE(profile.writes.empty());  // nothing saved, the page stays open
            // The focus moves to the refused field, and leaving the page is refused as well while
            // the bad text stands.
            EXPECT_EQ(p.focusWidget(), p.Edit(c.id));
            EXPECT_FALSE(p.OnKillActive());
        }
    }
}

// A bad entry left in a field of the mode not chosen cannot be corrected
// there: the field keeps its value and the page applies.
TEST_F(TimePageTest, DisabledFieldKeepsItsValue)
{
    page->Radio(IDC_TIME_MODE_SPAN)->click();
    page->Edit(IDC_SPAN1_TIME)->setText(QStringLiteral("x"));
    page->Edit(IDC_SPAN2_TIME)->setText(QStringLiteral("50"));
    // While span mode is chosen the "x" is in an enabled field, so the page refuses to apply.
    EXPECT_FALSE(page->OnApply());
    page->Radio(IDC_TIME_MODE_WHOLE)->click();
    EXPECT_TRUE(page->OnApply());
    // The "x" is dropped in favour of the earlier 30, whereas the valid 50 is kept although its
    // field is now disabled too.
    EXPECT_EQ(page->Values().timeSpan1Time, 30);
    EXPECT_EQ(page->Values().timeSpan2Time, 50);
    EXPECT_EQ(LoadTimeSettings(profile).timeMode, 0);
}

// Operate time and moves to go can be edited without marking the page modified. The frame applies
// the settings after the sheet closes when the page is modified, so the flag decides whether an
// edit reaches the clocks at once.
TEST_F(TimePageTest, OnlyTheTimeFieldsMarkThePageModified)
{
    struct Case {
        int id;
        bool marks;
    } cases[] = {
        {IDC_PRESTEP_TIME, true}, {IDC_PRESTEP_DEPTH, true}, {IDC_TOTAL_TIME, true}, {IDC_SPAN1_MOVES, true},
        {IDC_SPAN1_TIME, true},   {IDC_SPAN2_MOVES, true},   {IDC_SPAN2_TIME, true}, {IDC_MOVE_INC, true},
        {IDC_TIMEOUT_SEC, true},  {IDC_OPERATE_TIME, false}, {IDC_MOVES_TO_GO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CTimePage p(profile);
        int emitted = 0;
        QObject::connect(&p, &CTimePage::modified, [&] { ++emitted; });
        p.show();
        // Enables the group the tested field belongs to, and must not itself count as a change. It
        // comes after show, which sets the field states from the mode.
        p.EnableTimeModeFields(c.id == IDC_SPAN1_MOVES || c.id == IDC_SPAN1_TIME || c.id == IDC_SPAN2_MOVES ||
                               c.id == IDC_SPAN2_TIME);
        EXPECT_FALSE(p.IsPageModified());
        p.Edit(c.id)->setFocus();
        p.Edit(c.id)->insert(QStringLiteral("7"));
        // The flag and the signal have to agree, so both are checked for the fields that mark the
        // page and for the two that do not.
        EXPECT_EQ(p.IsPageModified(), c.marks);
        EXPECT_EQ(emitted > 0, c.marks);
    }
}

TEST_F(TimePageTest, ModeRadiosSwitchFieldsAndMarkModified)
{
    int emitted = 0;
    QObject::connect(page.get(), &CTimePage::modified, [&] { ++emitted; });
    page->Radio(IDC_TIME_MODE_SPAN)->click();
    EXPECT_TRUE(page->Radio(IDC_TIME_MODE_SPAN)->isChecked());
    EXPECT_FALSE(page->Radio(IDC_TIME_MODE_WHOLE)->isChecked());
    EXPECT_TRUE(page->IsPageModified());
    // One click changes two radios, the one set and the one cleared, yet the signal is sent once.
    EXPECT_EQ(emitted, 1);
    // The mode is in Values as soon as the radio is clicked, without OnApply.
    EXPECT_EQ(page->Values().timeMode, 1);
    EXPECT_FALSE(page->Edit(IDC_TOTAL_TIME)->isEnabled());
    EXPECT_TRUE(page->Edit(IDC_SPAN2_TIME)->isEnabled());

    page->Radio(IDC_TIME_MODE_WHOLE)->click();
    EXPECT_TRUE(page->Radio(IDC_TIME_MODE_WHOLE)->isChecked());
    EXPECT_FALSE(page->Radio(IDC_TIME_MODE_SPAN)->isChecked());
    EXPECT_EQ(page->Values().timeMode, 0);
    EXPECT_TRUE(page->Edit(IDC_TOTAL_TIME)->isEnabled());
    EXPECT_FALSE(page->Edit(IDC_SPAN1_MOVES)->isEnabled());
    // Clicking the checked radio keeps it checked.
    page->Radio(IDC_TIME_MODE_WHOLE)->click();
    EXPECT_TRUE(page->Radio(IDC_TIME_MODE_WHOLE)->isChecked());
}

// Apply writes the page, and the frame then resets the clocks the change concerns.
TEST_F(TimePageTest, ApplyThenFrameResetsChangedClocks)
{
    // The clocks run on fake ticks, so the remaining times can be compared exactly.
    FakeTicks ticks;
    ClockCounter red(&ticks), black(&ticks);
    CTimeControl tc(profile);
    tc.AttachClocks(&red, &black);
    tc.ApplyTimeSettings();
    // Differs from the 1800000 ms that the default 30 minutes give, so an unwanted reset would be
    // noticed.
    red.SetRemainingTime(1234000);

    Type(IDC_MOVE_INC, "5");
    ASSERT_TRUE(page->OnApply());
    // The control reloads from the profile, so OnApply has to save first. Comparing the reloaded
    // values with the opening ones then decides which clocks change.
    tc.ApplyTimeSettings(&page->OpeningValues());
    EXPECT_EQ(tc.Settings().moveInc, 5);
    EXPECT_EQ(red.GetRemainingTime(), 1234000);  // total time unchanged: clocks kept

    Type(IDC_TOTAL_TIME, "12");
    ASSERT_TRUE(page->OnApply());
    tc.ApplyTimeSettings(&page->OpeningValues());
    // 12 minutes differ from the opening 30, so both clocks get 12 x 60 x 1000 ms, and red loses
    // its 1234000.
    EXPECT_EQ(red.GetRemainingTime(), 720000);
    EXPECT_EQ(black.GetRemainingTime(), 720000);
    EXPECT_EQ(LoadTimeSettings(profile).preStepTime, 4);
}

// A page whose controls were never initialised has nothing to read back. OnApply still reports
// success, so an unvisited page cannot block the sheet.
TEST_F(TimePageTest, NeverOpenedPageWritesNothing)
{
    CTimePage p(profile);
    profile.writes.clear();
    EXPECT_TRUE(p.OnApply());
    EXPECT_TRUE(profile.writes.empty());
}

}  // namespace
