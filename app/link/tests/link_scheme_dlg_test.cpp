// The link-scheme manager on its own, in a scratch program folder: adding,
// deleting, renaming, field edits reaching the table, connect.bin rewritten
// on close, and the main window hidden while it is open.
#include "app_test_support.h"
#include "codepage.h"
#include "frame_test_support.h"
#include "frame_link.h"
#include "link_scheme.h"
#include "link_scheme_dlg.h"
#include "program_folder.h"
#include "res_strings.h"
#include "resource_ids.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Gbk(const char* utf8) { return ConvertCodePage(utf8, CP_UTF8, CP_GBK); }

class LinkSchemeDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnsureApp();
        SetLanguageTable(nullptr);
        char tmpl[] = "/tmp/kovschemedlgXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = std::string(tmpl) + "/";
        SetProgramFolder(m_dir);
        InitLinkSchemeTable();
    }
    void TearDown() override
    {
        InitLinkSchemeTable();
        SetLanguageTable(nullptr);
        SetProgramFolder("");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // Puts n schemes "S0".. into the table, each with its own settings.
    static void FillTable(int n)
    {
        InitLinkSchemeTable();
        for (int i = 0; i < n; ++i) {
            LinkScheme& s = g_linkSchemes.schemes[i];
            SetFieldText(s.name, sizeof s.name, "S" + std::to_string(i));
            SetFieldText(s.titleKeywords, sizeof s.titleKeywords, "");
            s.sendMode = static_cast<std::uint8_t>(i % 3);
            s.autoJoin = static_cast<std::uint8_t>(i % 2);
            s.clientTitleCheck = static_cast<std::uint8_t>((i / 2) % 2);
            s.cellSize = 20 + i;
        }
        g_linkSchemes.count = n;
    }

    static QString RowText(CLinkSchemeDlg& d, int row) { return d.m_schemeList->topLevelItem(row)->text(0); }
    static void Select(CLinkSchemeDlg& d, int row)
    {
        d.m_schemeList->setCurrentItem(d.m_schemeList->topLevelItem(row));
    }
    static std::string TableName(int i) { return std::string(LinkSchemeName(g_linkSchemes.schemes[i])); }
    // What the controls show, as "mode autoJoin titleCheck keywords".
    static std::string Shown(CLinkSchemeDlg& d)
    {
        return std::to_string(d.SendModeCombo()->currentIndex()) + " " + std::to_string(d.AutoJoinBox()->isChecked()) +
               " " + std::to_string(d.TitleCheckBox()->isChecked()) + " " + d.m_keywordEdit->text().toStdString();
    }
    static std::string Settings(int i)
    {
        const LinkScheme& s = g_linkSchemes.schemes[i];
        return std::to_string(s.sendMode) + " " + std::to_string(s.autoJoin) + " " + std::to_string(s.clientTitleCheck) +
               " " + std::string(LinkSchemeKeywords(s));
    }

    // The mouse events of a click and of a double-click, as the window
    // system delivers them.
    static void Send(QWidget* w, QEvent::Type type, const QPoint& at)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void Click(QWidget* w, const QPoint& at)
    {
        Send(w, QEvent::MouseButtonPress, at);
        Send(w, QEvent::MouseButtonRelease, at);
    }
    static void DoubleClick(QWidget* w, const QPoint& at)
    {
        Click(w, at);
        Send(w, QEvent::MouseButtonDblClick, at);
        Send(w, QEvent::MouseButtonRelease, at);
    }

    std::string m_dir;
};

TEST_F(LinkSchemeDlgTest, AddAppendsARowAndAFullTableRefuses)
{
    FillTable(2);
    {
        CLinkSchemeDlg dlg;
        dlg.show();
        ASSERT_EQ(dlg.m_schemeList->topLevelItemCount(), 2);
        EXPECT_EQ(dlg.m_currentIndex, 0);
        dlg.findChild<QPushButton*>("button1082")->click();
        EXPECT_EQ(g_linkSchemes.count, 3);
        ASSERT_EQ(dlg.m_schemeList->topLevelItemCount(), 3);
        EXPECT_EQ(RowText(dlg, 2), QStringLiteral("新方案"));
        EXPECT_EQ(TableName(2), Gbk("新方案"));
        EXPECT_EQ(g_linkSchemes.schemes[2].cellSize, 0);
        // The selection and the working scheme stay.
        EXPECT_EQ(dlg.m_currentIndex, 0);
        EXPECT_EQ(dlg.m_schemeList->selectedItems().value(0), dlg.m_schemeList->topLevelItem(0));
        // Selecting the new row loads its empty record.
        Select(dlg, 2);
        EXPECT_EQ(dlg.m_currentIndex, 2);
        EXPECT_EQ(Shown(dlg), "0 0 0 ");
        dlg.reject();
    }

    // An empty string 21491 names the scheme "New<count + 1>".
    const std::string lang = m_dir + "eng.lang";
    std::ofstream(lang) << "[STRINGS]\n21491=\n";
    CLanguageTable table;
    ASSERT_TRUE(table.Load(lang));
    SetLanguageTable(&table);
    {
        CLinkSchemeDlg dlg;
        dlg.show();
        dlg.OnAddScheme();
        EXPECT_EQ(RowText(dlg, 3), QStringLiteral("New4"));
        dlg.reject();
    }
    SetLanguageTable(nullptr);

    // The 129th scheme is refused with message 21493.
    FillTable(kMaxLinkSchemes);
    const LinkSchemeTable before = g_linkSchemes;
    CLinkSchemeDlg dlg;
    dlg.show();
    QString message;
    apptest::WhenShown<QMessageBox>([&](QMessageBox* box) {
        message = box->text();
        box->accept();
    });
    dlg.findChild<QPushButton*>("button1082")->click();
    EXPECT_EQ(message, QStringLiteral("太多連線方案，請刪除不用的再添加"));
    EXPECT_EQ(dlg.m_schemeList->topLevelItemCount(), kMaxLinkSchemes);
    EXPECT_EQ(std::memcmp(&before, &g_linkSchemes, sizeof before), 0);
    dlg.reject();
}

TEST_F(LinkSchemeDlgTest, DeleteSelectsTheNextSchemeWithItsOwnSettings)
{
    FillTable(4);
    SetFieldText(g_linkSchemes.schemes[2].titleKeywords, sizeof g_linkSchemes.schemes[2].titleKeywords, "two");
    const LinkScheme third = g_linkSchemes.schemes[2];
    const LinkScheme fourth = g_linkSchemes.schemes[3];
    CLinkSchemeDlg dlg;
    dlg.show();
    Select(dlg, 1);
    // Unsaved edits of the deleted scheme go with it.
    dlg.m_keywordEdit->setText(QStringLiteral("edited"));
    EXPECT_EQ(dlg.m_dirty, 1);
    dlg.findChild<QPushButton*>("button1083")->click();
    EXPECT_EQ(g_linkSchemes.count, 3);
    EXPECT_EQ(std::memcmp(&g_linkSchemes.schemes[1], &third, sizeof third), 0);
    EXPECT_EQ(std::memcmp(&g_linkSchemes.schemes[2], &fourth, sizeof fourth), 0);
    const LinkScheme zero{};
    EXPECT_EQ(std::memcmp(&g_linkSchemes.schemes[3], &zero, sizeof zero), 0);
    EXPECT_EQ(dlg.m_currentIndex, 1);
    EXPECT_EQ(dlg.m_dirty, 0);
    EXPECT_EQ(RowText(dlg, 1), QStringLiteral("S2"));
    EXPECT_EQ(Shown(dlg), Settings(1));
    EXPECT_EQ(Shown(dlg), "2 0 1 two");

    // The last row deleted: the new last row is selected.
    Select(dlg, 2);
    dlg.OnDeleteScheme();
    EXPECT_EQ(dlg.m_currentIndex, 1);
    EXPECT_EQ(Shown(dlg), Settings(1));
    // Down to none: an empty list.
    dlg.OnDeleteScheme();
    dlg.OnDeleteScheme();
    EXPECT_EQ(g_linkSchemes.count, 0);
    EXPECT_EQ(dlg.m_schemeList->topLevelItemCount(), 0);
    EXPECT_EQ(dlg.m_currentIndex, -1);
    dlg.OnDeleteScheme(); // nothing selected: nothing happens
    EXPECT_EQ(g_linkSchemes.count, 0);
    dlg.reject();
}

TEST_F(LinkSchemeDlgTest, RenameThroughTheDialogAndInPlace)
{
    FillTable(3);
    CLinkSchemeDlg dlg;
    dlg.show();
    // The rename dialog: OK renames the row, Cancel changes nothing.
    struct Case {
        bool ok;
        const char* typed;
        const char* row;
    };
    for (const Case& c : {Case{false, "ignored", "S0"}, Case{true, "甲方案", "甲方案"}}) {
        SCOPED_TRACE(c.typed);
        apptest::WhenShown<CSchemeNameDlg>([&](CSchemeNameDlg* name) {
            EXPECT_EQ(name->NameEdit()->text(), RowText(dlg, 0));
            name->NameEdit()->setText(QString::fromUtf8(c.typed));
            c.ok ? name->accept() : name->reject();
        });
        dlg.OnRenameScheme();
        EXPECT_EQ(RowText(dlg, 0), QString::fromUtf8(c.row));
        EXPECT_EQ(dlg.m_dirty, c.ok ? 1 : 0);
    }
    // The table's name changes when the scheme is stored.
    EXPECT_EQ(TableName(0), "S0");
    Select(dlg, 1);
    EXPECT_EQ(TableName(0), Gbk("甲方案"));

    // In place: Enter keeps the edit, Esc drops it.
    QTreeWidgetItem* item = dlg.m_schemeList->topLevelItem(1);
    for (const auto& [key, expected, dirty] :
         {std::tuple{Qt::Key_Escape, "S1", 0}, std::tuple{Qt::Key_Return, "乙", 1}}) {
        SCOPED_TRACE(expected);
        dlg.m_schemeList->editItem(item);
        auto* editor = dlg.m_schemeList->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("乙"));
        QTest::keyClick(editor, key);
        QCoreApplication::processEvents(); // Enter commits through a queued call
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the editor goes
        EXPECT_EQ(item->text(0), QString::fromUtf8(expected));
        EXPECT_EQ(dlg.m_dirty, dirty);
    }
    Select(dlg, 2);
    EXPECT_EQ(TableName(1), Gbk("乙"));
    dlg.reject();
}

// A double-click on the selected row renames through the dialog alone: its
// first click must not leave an in-place editor to open on the row, whether
// the dialog is answered at once or after the double-click time. A single
// click on the selected row still edits in place.
TEST_F(LinkSchemeDlgTest, ADoubleClickRenamesWithoutAnEditorLeftOnTheRow)
{
    FillTable(2);
    CLinkSchemeDlg dlg;
    dlg.show();
    QTreeWidget* list = dlg.m_schemeList;
    const int interval = QApplication::doubleClickInterval();
    auto editor = [&] { return list->viewport()->findChild<QLineEdit*>(); };
    for (const auto& [answerAfterMs, name] : {std::pair{0, "甲"}, std::pair{interval + 300, "乙"}}) {
        SCOPED_TRACE(answerAfterMs);
        ASSERT_EQ(list->selectedItems().value(0), list->topLevelItem(0));
        const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
        apptest::WhenShown<CSchemeNameDlg>([&, answerAfterMs = answerAfterMs, name = name](CSchemeNameDlg* d) {
            d->NameEdit()->setText(QString::fromUtf8(name));
            QTimer::singleShot(answerAfterMs, d, &CSchemeNameDlg::accept);
        });
        DoubleClick(list->viewport(), at);
        apptest::Pump(interval + 200);
        EXPECT_EQ(RowText(dlg, 0), QString::fromUtf8(name));
        EXPECT_EQ(editor(), nullptr);
    }
    const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
    Click(list->viewport(), at);
    EXPECT_TRUE(looptest::WaitFor([&] { return editor() != nullptr; }, interval + 1000));
    dlg.reject();
}

TEST_F(LinkSchemeDlgTest, LongNamesAndKeywordsAreCutWithoutSplittingACharacter)
{
    FillTable(2);
    const QString wide = QString(40, QChar(0x4E2D)); // 中, two bytes each in GBK
    struct Cut {
        QString typed;
        std::string stored;
    };
    std::string wideGbk;
    for (int i = 0; i < 31; ++i) wideGbk += Gbk("中");
    const Cut cuts[] = {
        {QString(70, 'x'), std::string(63, 'x')},
        {wide, wideGbk},              // 62 bytes: the 32nd character would end at byte 64
        {"a" + wide, "a" + wideGbk},  // 63 bytes
        {QStringLiteral("短"), Gbk("短")},
    };
    CLinkSchemeDlg dlg;
    dlg.show();
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.typed.toStdString());
        Select(dlg, 0);
        apptest::WhenShown<CSchemeNameDlg>([&](CSchemeNameDlg* name) {
            name->NameEdit()->setText(c.typed);
            name->accept();
        });
        dlg.OnRenameScheme();
        dlg.m_keywordEdit->setText(c.typed + c.typed);
        Select(dlg, 1);
        EXPECT_EQ(TableName(0), c.stored);
        const std::string keywords(LinkSchemeKeywords(g_linkSchemes.schemes[0]));
        EXPECT_LE(keywords.size(), 127u);
        EXPECT_EQ(ConvertCodePage(keywords, CP_GBK, CP_UTF8).find('?'), std::string::npos);
        // The row shows what was stored.
        EXPECT_EQ(RowText(dlg, 0), FromCodePage(c.stored, CP_GBK));
    }
    dlg.reject();
}

TEST_F(LinkSchemeDlgTest, FieldEditsAreStoredOnARowChange)
{
    FillTable(2);
    CLinkSchemeDlg dlg;
    dlg.show();
    EXPECT_EQ(Shown(dlg), Settings(0));
    // Loading a scheme marks nothing changed.
    EXPECT_EQ(dlg.m_dirty, 0);
    dlg.SendModeCombo()->setCurrentIndex(2);
    emit dlg.SendModeCombo()->activated(2);
    EXPECT_EQ(dlg.m_dirty, 1);
    dlg.AutoJoinBox()->click();
    dlg.TitleCheckBox()->click();
    dlg.m_keywordEdit->setText(QStringLiteral("棋;Client"));
    EXPECT_EQ(Settings(0), "0 0 0 "); // not stored yet
    Select(dlg, 1);
    EXPECT_EQ(Settings(0), "2 1 1 " + Gbk("棋;Client"));
    EXPECT_EQ(g_linkSchemes.schemes[0].cellSize, 20); // the rest of the record stays
    EXPECT_EQ(Shown(dlg), Settings(1));
    // Back again: the stored values show.
    Select(dlg, 0);
    EXPECT_EQ(Shown(dlg), "2 1 1 棋;Client");
    // A change of the second scheme is stored by closing.
    Select(dlg, 1);
    dlg.AutoJoinBox()->click();
    dlg.reject();
    EXPECT_EQ(g_linkSchemes.schemes[1].autoJoin, 0);
    LinkSchemeTable reread;
    ASSERT_TRUE(ReadLinkSchemeFile(LinkSchemeFilePath(), reread));
    EXPECT_EQ(std::memcmp(&reread, &g_linkSchemes, sizeof reread), 0);
}

TEST_F(LinkSchemeDlgTest, ClosingRewritesConnectBinByteForByte)
{
    // A file whose records carry bytes after their names' ends, a send mode
    // the list lacks and a name that is not GBK: nothing of it may change.
    FillTable(3);
    LinkScheme& odd = g_linkSchemes.schemes[1];
    std::memset(odd.name, 'Z', sizeof odd.name);
    odd.name[2] = '\0';
    odd.sendMode = 7;
    odd.pad = 0x5A;
    g_linkSchemes.schemes[2].name[0] = static_cast<char>(0xFF);
    std::memset(&g_linkSchemes.schemes[100], 0x33, sizeof(LinkScheme)); // beyond the count
    ASSERT_TRUE(WriteLinkSchemeFile(LinkSchemeFilePath()));
    const std::string bytes = ReadAll(LinkSchemeFilePath());
    ASSERT_EQ(bytes.size(), sizeof(LinkSchemeTable));
    ASSERT_TRUE(ReadLinkSchemeFile(LinkSchemeFilePath()));

    CLinkSchemeDlg dlg;
    dlg.show();
    for (int row : {1, 2, 0, 2}) Select(dlg, row);
    std::filesystem::remove(LinkSchemeFilePath());
    dlg.reject();
    EXPECT_EQ(ReadAll(LinkSchemeFilePath()), bytes);
}

TEST_F(LinkSchemeDlgTest, TheMainWindowIsHiddenWhileTheDialogIsOpen)
{
    FillTable(1);
    QWidget main;
    main.show();
    ASSERT_TRUE(main.isVisible());
    CLinkSchemeDlg dlg(&main, &main);
    bool mainVisible = true, dialogVisible = false;
    apptest::WhenShown<CLinkSchemeDlg>([&](CLinkSchemeDlg* d) {
        mainVisible = main.isVisible();
        dialogVisible = d->isVisible();
        d->reject();
    });
    dlg.exec();
    EXPECT_FALSE(mainVisible);
    EXPECT_TRUE(dialogVisible);
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(std::filesystem::exists(LinkSchemeFilePath()));
}

// "方案管理" in the real main window: the window hides while the manager is
// open, and what was added there is in connect.bin when it closes.
class LinkSchemeManagerFrameTest : public apptest::FrameTest {
protected:
    void SetUp() override
    {
        apptest::FrameTest::SetUp();
        InitLinkSchemeTable();
        SetLinkDisplayCheck([] { return true; });
    }
    void TearDown() override
    {
        apptest::FrameTest::TearDown();
        SetLinkDisplayCheck({});
        InitLinkSchemeTable();
    }
};

TEST_F(LinkSchemeManagerFrameTest, TheMenuCommandOpensTheManagerOverAHiddenWindow)
{
    Start();
    m_frame->show();
    ASSERT_TRUE(apptest::WaitFor([&] { return m_frame->isVisible(); }));
    bool frameVisible = true;
    apptest::WhenShown<CLinkSchemeDlg>([&](CLinkSchemeDlg* d) {
        frameVisible = m_frame->isVisible();
        d->OnAddScheme();
        d->reject();
    });
    ASSERT_TRUE(m_frame->OnCommand(ID_LINK_SCHEMES));
    EXPECT_FALSE(frameVisible);
    EXPECT_TRUE(m_frame->isVisible());
    LinkSchemeTable stored;
    ASSERT_TRUE(ReadLinkSchemeFile(m_dir + "connect.bin", stored));
    EXPECT_EQ(stored.count, 1);
    EXPECT_EQ(std::string(LinkSchemeName(stored.schemes[0])), Gbk("新方案"));
}

} // namespace
