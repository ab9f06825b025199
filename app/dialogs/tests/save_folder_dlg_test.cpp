// The save-folder dialog on its own: where it opens, what it remembers, and
// OK refused while a name or the folder is missing.
#include "app_test_support.h"
#include "codepage.h"
#include "profile.h"
#include "program_folder.h"
#include "save_folder_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

class SaveFolderDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnsureApp();
        m_dir = apptest::NewProgramFolder("kovsavedlg");
        ASSERT_FALSE(m_dir.empty());
        std::filesystem::create_directory(m_dir + "games");
    }
    void TearDown() override { apptest::RemoveProgramFolder(m_dir); }

    // Runs the dialog; step is called from inside it, once it shows, and
    // must end it (OK that succeeds, or Cancel).
    bool Run(CSaveFolderDlg& dlg, std::function<void(CSaveFolderDlg&)> step)
    {
        QTimer::singleShot(0, [&dlg, step] { step(dlg); });
        return dlg.BrowseForSaveFolder();
    }

    static QString Edit(CSaveFolderDlg& d, const char* name) { return d.findChild<QLineEdit*>(name)->text(); }
    static void SetEdit(CSaveFolderDlg& d, const char* name, const QString& text)
    {
        d.findChild<QLineEdit*>(name)->setText(text);
    }
    static QString PathLine(CSaveFolderDlg& d) { return d.findChild<QLabel*>(QStringLiteral("1004"))->text(); }
    static QComboBox* Combo(CSaveFolderDlg& d) { return d.findChild<QComboBox*>(QStringLiteral("1003")); }

    // Presses OK; a warning that shows is noted and closed.
    static QString PressOk(CSaveFolderDlg& d)
    {
        QString warning;
        QTimer::singleShot(0, [&warning] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                warning = box->windowTitle() + "|" + box->text() + "|" + QString::number(box->icon());
                box->done(QMessageBox::Ok);
            }
        });
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return warning;
    }

    std::string m_dir;
};

QString Folder(const std::string& path) { return QString::fromStdString(path).chopped(path.back() == '/' ? 1 : 0); }

TEST_F(SaveFolderDlgTest, OpensAtTheRememberedFolderOrAtTheProgramFolder)
{
    struct Case {
        const char* name;
        std::string rootDir, opensAt;
    };
    const Case cases[] = {
        {"remembered", m_dir + "games", m_dir + "games"},
        {"empty", "", m_dir},
        {"gone", m_dir + "gone", m_dir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteProfileString("SAVEINFO", "ROOTDIR", c.rootDir);
        CSaveFolderDlg dlg;
        QString shown;
        EXPECT_FALSE(Run(dlg, [&](CSaveFolderDlg& d) {
            shown = PathLine(d);
            d.reject();
        }));
        EXPECT_EQ(shown, Folder(c.opensAt));
        // The selection is remembered as it changes.
        EXPECT_EQ(GetProfileString("SAVEINFO", "ROOTDIR"), Folder(c.opensAt).toStdString());
    }
}

// The folder tree loads each level in the background, and the rows it adds
// above the chosen folder push it down: the folder is selected, its parents
// open and its row in view once every level on its way has loaded. A key
// or click in the tree ends that: the user's choice stays.
TEST_F(SaveFolderDlgTest, TheChosenFolderIsSelectedAndInViewOnceTheTreeHasLoaded)
{
    // Enough sibling folders on the way, sorted before it, that the chosen
    // one lies far below the first screenful of the tree once they are in.
    std::string deep = m_dir + "games";
    for (const char* level : {"m", "n", "o", "p"}) {
        for (int i = 10; i < 50; ++i) std::filesystem::create_directory(deep + "/" + level + std::to_string(i));
        deep += std::string("/") + level + "49";
    }
    std::filesystem::create_directory(deep + "/zz");
    deep += "/zz";
    const QString chosen = QString::fromStdString(deep);
    QStringList levels;  // "/", "/tmp", ... up to the chosen folder's parent
    for (QString up = QFileInfo(chosen).path();; up = QFileInfo(up).path()) {
        levels.prepend(up);
        if (up == "/") break;
    }
    WriteProfileString("SAVEINFO", "ROOTDIR", deep);

    for (bool userActs : {false, true}) {
        SCOPED_TRACE(userActs ? "the user acts" : "left alone");
        CSaveFolderDlg dlg;
        auto* tree = dlg.findChild<QTreeView*>(QStringLiteral("tree"));
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        QStringList loaded;
        QObject::connect(model, &QFileSystemModel::directoryLoaded, [&loaded](const QString& p) { loaded << p; });
        QString current, pathLine;
        bool parentsOpen = false, inView = false, allLoaded = false;
        auto look = [&] {
            const QModelIndex index = tree->currentIndex();
            current = model->filePath(index);
            parentsOpen = true;
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) parentsOpen = parentsOpen && tree->isExpanded(p);
            const QRect row = tree->visualRect(index);
            inView = row.isValid() && tree->viewport()->rect().contains(row.center());
            return current == chosen && parentsOpen && inView;
        };
        EXPECT_FALSE(Run(dlg, [&](CSaveFolderDlg& d) {
            if (userActs) {
                QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
                QApplication::sendEvent(tree, &up);
            }
            // Every level loaded, and sorted: the last of 40 folders of each
            // level made here is on the way.
            allLoaded = apptest::WaitFor([&] {
                for (const QString& l : levels)
                    if (!loaded.contains(l)) return false;
                const QModelIndex games = model->index(QString::fromStdString(m_dir + "games"));
                for (QModelIndex i = model->index(chosen).parent(); i.isValid() && i != games; i = i.parent())
                    if (i.row() != 39) return false;
                return true;
            }, 10000);
            if (userActs) {
                // One more level loads late: the user's row stays.
                const QString before = model->filePath(tree->currentIndex());
                emit model->directoryLoaded(levels.back());
                apptest::Pump(50);
                look();
                EXPECT_EQ(current, before);
                EXPECT_NE(current, chosen);
            } else {
                apptest::WaitFor(look, 3000);
            }
            pathLine = PathLine(d);
            d.reject();
        }));
        EXPECT_TRUE(allLoaded) << loaded.join(' ').toStdString();
        if (userActs) continue;
        EXPECT_EQ(current, chosen);
        EXPECT_TRUE(parentsOpen);
        EXPECT_TRUE(inView);
        EXPECT_EQ(pathLine, chosen);
    }
}

TEST_F(SaveFolderDlgTest, ShowsTheStoredNamesAndDrawWhenNoResultIsStored)
{
    WriteProfileString("SAVEINFO", "RED", ToCodePage(QStringLiteral("許銀川"), CP_GBK));
    CSaveFolderDlg dlg;
    EXPECT_EQ(dlg.BlackName(), QStringLiteral("BLACK"));  // before the run: the profile's default
    QString red, black, title;
    int result = -1;
    QStringList items;
    int maxLength = 0;
    EXPECT_FALSE(Run(dlg, [&](CSaveFolderDlg& d) {
        red = Edit(d, "1001");
        black = Edit(d, "1002");
        result = Combo(d)->currentIndex();
        for (int i = 0; i < Combo(d)->count(); ++i) items << Combo(d)->itemText(i);
        title = d.windowTitle();
        maxLength = d.findChild<QLineEdit*>(QStringLiteral("1001"))->maxLength();
        d.reject();
    }));
    EXPECT_EQ(red, QStringLiteral("許銀川"));
    EXPECT_EQ(black, QString());
    EXPECT_EQ(result, 1);
    EXPECT_EQ(items, (QStringList{"紅勝", "和棋", "黑勝", "未知"}));
    EXPECT_EQ(title, QStringLiteral("保存信息"));
    EXPECT_EQ(maxLength, 1024);
}

TEST_F(SaveFolderDlgTest, OkIsRefusedUntilBothNamesAreThereAndWhatWasTypedIsKept)
{
    WriteProfileString("SAVEINFO", "ROOTDIR", m_dir + "games");
    CSaveFolderDlg dlg;
    QStringList warnings;
    bool openAfterRefusal = false;
    const bool ok = Run(dlg, [&](CSaveFolderDlg& d) {
        SetEdit(d, "1002", QStringLiteral("乙"));
        Combo(d)->setCurrentIndex(2);
        warnings << PressOk(d);
        openAfterRefusal = d.isVisible();
        SetEdit(d, "1001", QStringLiteral("甲"));
        SetEdit(d, "1002", QString());
        warnings << PressOk(d);
        SetEdit(d, "1002", QStringLiteral("乙"));
        warnings << PressOk(d);
    });
    EXPECT_TRUE(openAfterRefusal);
    const QString icon = QString::number(QMessageBox::Warning);
    EXPECT_EQ(warnings, (QStringList{"提示|請輸入紅方名字|" + icon, "提示|請輸入黑方名字|" + icon, QString()}));
    ASSERT_TRUE(ok);
    EXPECT_EQ(dlg.RedName(), QStringLiteral("甲"));
    EXPECT_EQ(dlg.BlackName(), QStringLiteral("乙"));
    EXPECT_EQ(dlg.Result(), 2);
    EXPECT_EQ(dlg.GetSaveFolder(), Folder(m_dir + "games"));
    EXPECT_EQ(GetProfileInt("SAVEINFO", "RESULT", -1), 2);
}

TEST_F(SaveFolderDlgTest, CancelAfterARefusedOkKeepsTheTypedNames)
{
    CSaveFolderDlg dlg;
    EXPECT_FALSE(Run(dlg, [&](CSaveFolderDlg& d) {
        SetEdit(d, "1001", QString());
        SetEdit(d, "1002", QStringLiteral("乙"));
        PressOk(d);
        d.reject();
    }));
    EXPECT_EQ(GetProfileString("SAVEINFO", "BLACK"), ToCodePage(QStringLiteral("乙"), CP_GBK));
    EXPECT_EQ(GetProfileString("SAVEINFO", "RED", "unset"), "");
}

TEST_F(SaveFolderDlgTest, SettersStoreTheirValues)
{
    CSaveFolderDlg dlg;
    EXPECT_FALSE(dlg.SetBrowseTitleId(0));
    EXPECT_FALSE(dlg.SetBrowseTitleId(-5));
    EXPECT_FALSE(dlg.SetBrowseTitleId(99999));
    EXPECT_TRUE(dlg.SetBrowseTitleId(22457));
    EXPECT_EQ(dlg.BrowseTitle(), QStringLiteral("請選擇保存目錄"));
    dlg.SetBrowseTitle(QStringLiteral("where"));
    EXPECT_EQ(dlg.BrowseTitle(), QStringLiteral("where"));
    dlg.SetBrowseFlags(0x41);
    EXPECT_EQ(dlg.BrowseFlags(), 0x41u);
    QWidget owner;
    dlg.SetBrowseOwner(&owner);
    EXPECT_EQ(dlg.parentWidget(), &owner);
    dlg.SetBrowseOwner(nullptr);
    // The selection replaces the remembered folder for the next run.
    dlg.SetBrowseSelection(QString::fromStdString(m_dir + "games"));
    QString shown;
    EXPECT_FALSE(Run(dlg, [&](CSaveFolderDlg& d) {
        shown = PathLine(d);
        d.reject();
    }));
    EXPECT_EQ(shown, Folder(m_dir + "games"));
}

} // namespace
