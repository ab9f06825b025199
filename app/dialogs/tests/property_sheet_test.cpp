// The property sheet as its pages go: a sheet whose pages are members of
// its subclass (as the settings sheet holds them) is closed after moving
// along the tabs, by Escape, by OK or by its destruction while open; a page
// deleted while the sheet lives. Nothing asks a page to leave, fills a page
// or applies one once a page or the sheet is being destroyed.
#include "app_test_support.h"
#include "property_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// What the sheet asked of the pages, and whether their sheet was being
// destroyed when it asked.
struct SheetCalls {
    int leaves = 0;
    int applies = 0;
    int inits = 0;
    int duringDestruction = 0;
    bool destroying = false;
};

// A page with one integer field that counts what the sheet asks of it; a
// field left empty is refused.
class CountingPage : public CPropertyPage {
public:
    CountingPage(const QString& title, SheetCalls& calls, QWidget* parent = nullptr) : CPropertyPage(parent), m_calls(calls)
    {
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        m_edit = new QLineEdit(QStringLiteral("5"), this);
        layout->addWidget(m_edit);
        SetMessageHandler([this](const QString&) { ++m_refusals; });
    }
    bool UpdateData(bool save) override
    {
        if (save && m_edit->text().isEmpty()) {
            ++m_refusals;
            m_edit->setFocus();
            return false;
        }
        return true;
    }
    bool OnKillActive() override
    {
        Count(m_calls.leaves);
        return CPropertyPage::OnKillActive();
    }
    bool OnApply() override
    {
        Count(m_calls.applies);
        return CPropertyPage::OnApply();
    }

    QLineEdit* m_edit = nullptr;
    int m_refusals = 0;

protected:
    void InitPage() override { Count(m_calls.inits); }

private:
    void Count(int& counter)
    {
        ++counter;
        if (m_calls.destroying) ++m_calls.duringDestruction;
    }
    SheetCalls& m_calls;
};

// Three pages held as members: they are destroyed before the sheet's own part.
class MemberSheet : public CPropertySheet {
public:
    explicit MemberSheet(SheetCalls& calls)
        : CPropertySheet(QStringLiteral("sheet")), m_calls(calls), m_first(QStringLiteral("one"), calls),
          m_second(QStringLiteral("two"), calls), m_third(QStringLiteral("three"), calls)
    {
        AddPage(&m_first);
        AddPage(&m_second);
        AddPage(&m_third);
    }
    ~MemberSheet() override { m_calls.destroying = true; }

    SheetCalls& m_calls;
    CountingPage m_first;
    CountingPage m_second;
    CountingPage m_third;
};

void Key(int key, Qt::KeyboardModifiers mods)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &press);
    QApplication::processEvents();
}

enum class Close { Escape, Ok, Destroy };

struct CloseCase {
    const char* name;
    int tabMoves;  // Ctrl+Tab presses before the close
    Close close;
};

class PropertySheetClose : public ::testing::TestWithParam<CloseCase> {
protected:
    void SetUp() override { apptest::TestApp(); }
};

TEST_P(PropertySheetClose, AsksNothingOfThePagesOnceTheSheetIsDestroyed)
{
    const CloseCase& c = GetParam();
    SheetCalls calls;
    {
        auto sheet = std::make_unique<MemberSheet>(calls);
        sheet->show();
        QApplication::setActiveWindow(sheet.get());
        QApplication::processEvents();
        for (int i = 0; i < c.tabMoves; ++i) Key(Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(sheet->Tabs()->currentIndex(), c.tabMoves % 3);
        EXPECT_EQ(calls.leaves, c.tabMoves) << "each move leaves a page";
        const int applies = c.tabMoves >= 2 ? 3 : c.tabMoves + 1;  // the shown pages
        switch (c.close) {
        case Close::Escape:
            Key(Qt::Key_Escape, Qt::NoModifier);
            EXPECT_FALSE(sheet->isVisible());
            EXPECT_EQ(calls.applies, 0);
            break;
        case Close::Ok:
            sheet->OkButton()->click();
            EXPECT_FALSE(sheet->isVisible());
            EXPECT_EQ(calls.applies, applies);
            break;
        case Close::Destroy:
            EXPECT_TRUE(sheet->isVisible());
            break;
        }
    }
    EXPECT_EQ(calls.duringDestruction, 0);
}

INSTANTIATE_TEST_SUITE_P(Closes, PropertySheetClose,
                         ::testing::Values(CloseCase{"EscapeOnTheFirstPage", 0, Close::Escape},
                                           CloseCase{"EscapeOnTheSecondPage", 1, Close::Escape},
                                           CloseCase{"EscapeOnTheLastPage", 2, Close::Escape},
                                           CloseCase{"OkOnTheFirstPage", 0, Close::Ok},
                                           CloseCase{"OkOnTheLastPage", 2, Close::Ok},
                                           CloseCase{"OkAfterGoingRound", 3, Close::Ok},
                                           CloseCase{"DestroyedOpenOnTheFirstPage", 0, Close::Destroy},
                                           CloseCase{"DestroyedOpenOnTheSecondPage", 1, Close::Destroy},
                                           CloseCase{"DestroyedOpenOnTheLastPage", 2, Close::Destroy}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// A page that refuses to be left: OK shows the refusal and keeps the sheet
// open; Escape then closes it and its destruction asks the page nothing.
TEST(PropertySheetRefusal, OkShowsTheRefusalAndTheCloseAfterItAsksNothing)
{
    apptest::TestApp();
    SheetCalls calls;
    int refusals = 0;
    {
        MemberSheet sheet(calls);
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        QApplication::processEvents();
        Key(Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_EQ(sheet.Tabs()->currentIndex(), 1);
        sheet.m_second.m_edit->clear();
        sheet.OkButton()->click();
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.m_second.m_refusals, 1);
        EXPECT_EQ(QApplication::focusWidget(), sheet.m_second.m_edit);
        Key(Qt::Key_Escape, Qt::NoModifier);
        EXPECT_FALSE(sheet.isVisible());
        refusals = sheet.m_second.m_refusals;
    }
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(calls.duringDestruction, 0);
}

// The sheet destroyed while open on its last page, reached by a click on its
// tab: the page between, never shown, is not filled as the pages go.
TEST(PropertySheetDestroyed, APageNeverShownIsNotFilled)
{
    apptest::TestApp();
    SheetCalls calls;
    {
        MemberSheet sheet(calls);
        sheet.show();
        QApplication::processEvents();
        sheet.Tabs()->setCurrentIndex(2);
        ASSERT_EQ(sheet.Tabs()->currentIndex(), 2);
        ASSERT_FALSE(sheet.m_second.IsInitialized());
        ASSERT_EQ(calls.inits, 2);
    }
    EXPECT_EQ(calls.inits, 2);
    EXPECT_EQ(calls.duringDestruction, 0);
}

// A page deleted while the sheet is open, before the one in front: its
// removal shifts the tabs, and the sheet asks the page in front nothing.
TEST(PropertySheetPageDeleted, ThePageInFrontIsNotAskedToLeave)
{
    apptest::TestApp();
    SheetCalls calls;
    CPropertySheet sheet(QStringLiteral("sheet"));
    auto* first = new CountingPage(QStringLiteral("one"), calls);
    auto* second = new CountingPage(QStringLiteral("two"), calls);
    auto* third = new CountingPage(QStringLiteral("three"), calls);
    for (CountingPage* page : {first, second, third}) sheet.AddPage(page);
    sheet.show();
    QApplication::processEvents();
    ASSERT_TRUE(sheet.SetActivePage(1));
    ASSERT_EQ(calls.leaves, 1);
    ASSERT_EQ(calls.inits, 2);
    delete first;
    EXPECT_EQ(sheet.Tabs()->count(), 2);
    EXPECT_EQ(sheet.Tabs()->currentWidget(), second);
    EXPECT_EQ(calls.leaves, 1) << "no page is asked to leave";
    EXPECT_EQ(calls.inits, 2) << "no page is filled";
    EXPECT_EQ(sheet.PageCount(), 2);
    EXPECT_FALSE(third->IsInitialized());
}

}  // namespace

// Ctrl+PgDn and Ctrl+PgUp move along the tabs from a page's field, round
// the ends, each move leaving the page in front with its check: a page that
// refuses keeps the front.
TEST(PropertySheetKeys, CtrlPageDownAndUpMoveAlongTheTabs)
{
    apptest::TestApp();
    SheetCalls calls;
    MemberSheet sheet(calls);
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    QApplication::processEvents();
    const auto press = [&](int key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &sheet;
        QTest::keyClick(target, static_cast<Qt::Key>(key), Qt::ControlModifier);
        QApplication::processEvents();
        return sheet.Tabs()->currentIndex();
    };
    const struct {
        int key;
        int front;
    } steps[] = {{Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 0},
                 {Qt::Key_PageUp, 2},   {Qt::Key_PageUp, 1}};
    for (const auto& s : steps) EXPECT_EQ(press(s.key), s.front);
    EXPECT_EQ(calls.leaves, 5);

    sheet.m_second.m_edit->clear();
    sheet.m_second.m_edit->setFocus();
    EXPECT_EQ(press(Qt::Key_PageDown), 1) << "the refused page stays in front";
    EXPECT_EQ(sheet.m_second.m_refusals, 1);
}
