// The position dialog over the main window on a screen of 1024 x 768, in
// each language and every skin, "Large Fonts" included: the dialog with a
// window manager's frame round it fits the screen and lies on it, every
// control lies whole in the dialog below the board image, apart from the
// palette and from each other, and in a skin of the normal size the dialog
// is just as large as on a large screen.
#include "app_test_support.h"
#include "edit_board_dlg.h"
#include "kovelmora_app.h"
#include "main_frame.h"
#include "offscreen_screens.h"
#include "profile.h"
#include "resource_ids.h"
#include "skin_manager.h"

#include <QCheckBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const QRect kSmallScreen(0, 0, 1024, 768), kLargeScreen(0, 0, 1600, 1200);
// A frame as window managers draw one: a title bar and thin borders.
const QMargins kFrame(4, 30, 4, 4);

std::string Text(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// The program started as the user starts it, in a scratch program folder
// with the skins and language files of the build.
class EditBoardOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnsureApp();
        m_dir = apptest::NewProgramFolder("kovboardfit");
        ASSERT_FALSE(m_dir.empty());
        fs::create_directory_symlink(KOV_BIN_DIR "/Styles", m_dir + "Styles");
        for (const char* f : {"eng.lang", "cht.lang"}) fs::copy_file(std::string(KOV_BIN_DIR "/") + f, m_dir + f);
        WriteProfileString("ENGINE", "ENGINE", "");
        WriteProfileInt("SETTINGS", "ReloadLastGame", 0);
        CKovelmoraApp::SetQuiet(true);
    }

    void TearDown() override
    {
        if (m_app && m_app->MainWnd()) {
            m_app->MainWnd()->close();
            delete m_app->MainWnd();
        }
        m_app.reset();
        SkinManager().Unload();
        apptest::RemoveProgramFolder(m_dir);
    }

    // The position dialog opened over the main window and come up on the
    // screen; null when it does not come up.
    std::unique_ptr<CEditBoardDlg> Open()
    {
        auto dlg = std::make_unique<CEditBoardDlg>(m_app->MainWnd());
        dlg->SetInitialFen(StartFen);
        dlg->show();
        if (!apptest::WaitFor([&] { return dlg->windowHandle() && dlg->windowHandle()->isExposed(); })) return nullptr;
        apptest::Pump(20);
        return dlg;
    }

    std::string m_dir;
    std::unique_ptr<CKovelmoraApp> m_app;
};

} // namespace

// The fonts a process finds follow the language it starts in, so each
// language runs in a process of its own (the test below): the test program
// again, with this test and the language's locale.
TEST_F(EditBoardOnScreen, DISABLED_FitsASmallScreenInTheLanguageOfThisProcess)
{
    const char* language = std::getenv("LANG");
    ASSERT_TRUE(language && *language);
    ScopedOffscreenScreens screens({kSmallScreen});
    ASSERT_TRUE(screens.Changed());
    m_app = std::make_unique<CKovelmoraApp>();
    ASSERT_TRUE(m_app->InitInstance());
    ASSERT_NE(m_app->MainWnd(), nullptr);
    ASSERT_TRUE(apptest::WaitFor([&] { return m_app->MainWnd()->windowHandle()->isExposed(); }));

    std::vector<std::string> faults;
    int looks = 0;
    for (const SkinFileEntry& skin : FindSkins(QString::fromStdString(m_dir + "Styles"))) {
        for (const SkinSchemeRecord& scheme : skin.records) {
            const std::string look = std::string(language) + ", " + skin.displayName.toStdString() + " " +
                                     scheme.iniName.toStdString() + " (" + scheme.size.toStdString() + ")";
            ASSERT_TRUE(SkinManager().Load(skin.path, scheme.iniName)) << look;
            m_app->MainWnd()->ApplyTheme();
            apptest::Pump(20);
            ++looks;
            std::unique_ptr<CEditBoardDlg> dlg = Open();
            ASSERT_NE(dlg, nullptr) << look;
            const QRect client = dlg->geometry();
            auto fault = [&](const std::string& what) { faults.push_back(look + ": " + what); };
            const QSize framed = client.size().grownBy(kFrame);
            if (framed.width() > kSmallScreen.width() || framed.height() > kSmallScreen.height())
                fault("the dialog of " + Text(client) + " with a window manager's frame is larger than the screen");
            if (!kSmallScreen.contains(dlg->frameGeometry()))
                fault("the dialog's frame " + Text(dlg->frameGeometry()) + " reaches off the screen");
            std::vector<QWidget*> controls{dlg->RedFirstBox()};
            for (int id : {IDC_EDIT_START, IDC_EDIT_CURRENT, IDC_EDIT_CLEAR, IDC_EDIT_OK, IDC_EDIT_CANCEL})
                controls.push_back(dlg->Button(id));
            for (QWidget* w : controls) {
                const std::string name = w->objectName().toStdString() + " " + Text(w->geometry());
                if (!dlg->rect().contains(w->geometry())) fault(name + " outside the dialog of " + Text(client));
                if (w->geometry().top() < dlg->BoardImageRect().bottom() + 1) fault(name + " over the board image");
                if (w->geometry().intersects(dlg->PaletteRect())) fault(name + " over the palette");
                for (QWidget* other : controls)
                    if (other != w && other->geometry().intersects(w->geometry()))
                        fault(name + " over " + other->objectName().toStdString());
            }
            if (scheme.size == QLatin1String("Normal")) {
                // On a large screen nothing needs to give way.
                const QSize small = client.size();
                ScopedOffscreenScreens large({kLargeScreen});
                std::unique_ptr<CEditBoardDlg> roomy = Open();
                ASSERT_NE(roomy, nullptr) << look;
                if (roomy->size() != small)
                    fault("in the normal size " + Text(QRect(QPoint(), small)) + " on the small screen, " +
                          Text(roomy->rect()) + " on a large one");
            }
        }
    }
    EXPECT_GE(looks, 2) << "no skins in " << m_dir << "Styles";
    for (const std::string& f : faults) std::printf("DOES NOT FIT: %s\n", f.c_str());
    EXPECT_TRUE(faults.empty());
}

class EditBoardOnScreenInEachLanguage : public ::testing::TestWithParam<const char*> {};

TEST_P(EditBoardOnScreenInEachLanguage, FitsASmallScreenInEverySkin)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(GetParam()));
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(GetParam()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("/proc/self/exe"),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=EditBoardOnScreen.DISABLED_FitsASmallScreenInTheLanguageOfThisProcess")});
    const bool finished = run.waitForFinished(120000);
    if (!finished) {
        run.kill();
        run.waitForFinished(5000);
    }
    ASSERT_TRUE(finished) << GetParam();
    const QString out = QString::fromUtf8(run.readAll());
    for (const QString& line : out.split(u'\n'))
        if (line.startsWith(QLatin1String("DOES NOT FIT: "))) ADD_FAILURE() << line.mid(14).toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[ RUN      ] EditBoardOnScreen.DISABLED_FitsASmallScreen")))
        << GetParam() << ": no check ran\n"
        << out.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, EditBoardOnScreenInEachLanguage, ::testing::Values("zh_TW.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, 5);
                         });
