/*
 * Starts the program and keeps what must last for its whole run: the language table, the document
 * and the pointer to the main frame. InitInstance works in a fixed order: the profile path first,
 * then the language, then the frame, whose constructor and OnCreate read both, and last the
 * position, the window's place and the showing. TrackContextMenu stands apart from this; it runs a
 * popup menu and posts the choice to the owner instead of letting the chosen action fire.
 */
#include "kovelmora_app.h"

#include "about_dlg.h"
#include "codepage.h"
#include "file_replace.h"
#include "kovelmora_doc.h"
#include "main_frame.h"
#include "messages.h"
#include "placement.h"
#include "profile.h"
#include "program_text.h"
#include "program_folder.h"
#include "qt_language.h"
#include "resource_ids.h"
#include "window_place.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <vector>
#include <memory>

#include "notation.h"

namespace {
CKovelmoraApp* g_app = nullptr;
bool g_quiet = false;

void SelectNotation(int flag)
{
    SelectNotationTables(flag);
}
} // namespace

CKovelmoraApp::CKovelmoraApp() { g_app = this; }

// The table set with SetLanguageTable belongs to m_language, so it is unhooked before the members
// are destroyed. The last test leaves g_app alone if another object has registered itself since.
CKovelmoraApp::~CKovelmoraApp()
{
    SetLanguageTable(nullptr);
    DropQtLanguage();
    if (g_app == this) g_app = nullptr;
}

CKovelmoraApp* CKovelmoraApp::Instance() { return g_app; }
bool CKovelmoraApp::Quiet() { return g_quiet; }
void CKovelmoraApp::SetQuiet(bool quiet) { g_quiet = quiet; }

bool CKovelmoraApp::InitInstance()
{
    TraceStep("app:InitInstance");
    // Every dialog, message box and file dialog opens wholly on the screen.
    KeepDialogsOnScreen();
    RegisterProcessCopyDataMessage();
    // LoadLanguageResources later selects tables 1 for code page 950 alone, so the other languages
    // rely on this call.
    SelectNotation(0);
    // Program folder, log folder, profile.
    const std::string folder = ProgramFolder();
    MakeDirectory(folder + "log");
    // Temporary files of writes cut short when the program was killed.
    RemoveStaleWriterTemps(folder);
    RemoveStaleWriterTemps(folder + "log");
    // Has to come before the first GetProfileInt; the frame's constructor already reads many
    // settings.
    SetProfilePath(folder + "Velmora.ini");
    TraceStep("app:profile");
    LoadLinkSchemes();
    LoadLanguageResources();
    TraceStep("app:language");
    InstallProgramHeaderDefaults();

    // The main window's class name is the X11 WM_CLASS.
    QCoreApplication::setApplicationName(QStringLiteral("KovelmoraMainWndClass"));

    m_doc = std::make_unique<CKovelmoraDoc>();
    auto* frame = new CMainFrame();
    frame->PreCreateWindow();
    // A result other than 0 ends the start-up. m_pMainWnd is set after this test, so it stays null
    // when the frame is deleted here.
    if (frame->OnCreate() != 0) {
        delete frame;
        return false;
    }
    m_pMainWnd = frame;

    frame->ApplyTimeSettings(nullptr);
    // With ReloadLastGame at 0 LoadLastGame is not even called; otherwise the start position is
    // set when it returns false.
    if (GetProfileInt("SETTINGS", "ReloadLastGame", 1) == 0 || !frame->LoadLastGame()) frame->SetPosition(StartFen);
    frame->ApplyBoardSettings();
    frame->SetBoardShowArrows(GetProfileInt("SETTINGS", "ShowMoveMark", 1) != 0);

    TraceStep("app:placement");
    std::string placement = GetProfileString("SETTINGS", "PLACEMENT", "");
    std::vector<unsigned char> record;
    // A placement that does not decode, or that the frame refuses, gives a maximised window, and
    // the saved layout is then not loaded either.
    if (!DecodePlacementString(placement, record) || !frame->SetWindowPlacement(record)) {
        TraceStep("app:maximise");
        frame->setWindowState(Qt::WindowMaximized);
    } else {
        TraceStep("app:layout");
        frame->LoadLayoutFile(GetLayoutFileName());
    }
    // Ends the setUpdatesEnabled(false) of OnCreate; without it the window would be shown but not
    // painted.
    frame->setUpdatesEnabled(true);
    frame->SetBoardPosition();
    TraceStep("app:show");
    frame->show();
    frame->UpdateToolbars();

    // A description of the window for outside checks, once it is on screen,
    // written again whenever it changes (always as a whole file).
    if (const char* report = std::getenv("KOVELMORA_UI_REPORT"); report && *report) {
        auto* timer = new QTimer(frame);
        auto written = std::make_shared<std::string>();
        QObject::connect(timer, &QTimer::timeout, frame, [frame, written, path = std::string(report), timer] {
            // The first report comes after 300 ms, the later ones every 200 ms.
            timer->setInterval(200);
            std::string now = frame->DescribeUi();
            // The text is remembered only once the file has been replaced, so a failed write is
            // tried again at the next tick.
            if (now != *written && ReplaceFileWith(path, now)) *written = std::move(now);
        });
        timer->start(300);
    }
    return true;
}

int CKovelmoraApp::ExitInstance() { return 0; }

void CKovelmoraApp::LoadLanguageResources()
{
    int cp = LocaleCodePage();
    const char* file = nullptr;
    if (cp == 935 || cp == 936) {
        cp = 936;
    } else if (cp == 937 || cp == 950) {
        cp = 950;
        SelectNotation(1);
        file = "cht.lang";
    } else {
        cp = 0;
        file = "eng.lang";
    }
    // The global pointer is cleared before reset frees the table it may point to, as this method
    // can run with a table already loaded.
    SetLanguageTable(nullptr);
    m_language.reset();
    if (file) {
        auto table = std::make_unique<CLanguageTable>();
        if (table->Load(ProgramPath(file))) {
            m_language = std::move(table);
            SetLanguageTable(m_language.get());
        } else {
            cp = 936;
        }
    } else {
        cp = 936;
    }
    // The final value also picks the layout file. Locale page 935 ends as 936 without a file; 1252
    // ends as 0 if eng.lang loads, else as 936.
    m_languageCodePage = cp;
    // Qt's own buttons, file dialogs and edit menus speak the same language:
    // the built-in texts are Traditional Chinese.
    if (cp == 0) {
        const QLocale system = QLocale::system();
        // An English locale keeps its own region; another language on this path gets US English.
        UseQtLanguage(system.language() == QLocale::English ? system : QLocale(QLocale::English, QLocale::UnitedStates));
    } else {
        UseQtLanguage(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
    }
    // Move texts are Chinese on 936 and 950, coordinates ("H2-E2") otherwise.
    SetNotationCodePage(cp);
    // Still 950 here means that cht.lang was loaded, because a failed load has set 936.
    if (cp == 950) {
        auto big5 = [](int id) { return ToCodePage(ResString(id), CP_BIG5); };
        RefillBig5Tables(big5(IDS_BIG5_NUMERALS), big5(IDS_BIG5_DIRECTIONS), big5(IDS_BIG5_RED_PIECES),
                         big5(IDS_BIG5_BLACK_PIECES), big5(IDS_BIG5_POSITIONS), big5(IDS_BIG5_DIGITS));
    }
}

std::string CKovelmoraApp::GetLayoutFileName() const
{
    return ProgramFolder() + "velmora" + std::to_string(m_languageCodePage) + ".xml";
}

void CKovelmoraApp::OnAppAbout()
{
    CAboutDlg dlg(m_pMainWnd);
    dlg.exec();
}

void TrackContextMenu(QMenu* menu, int x, int y, QWidget* owner)
{
    if (!menu) return;
    CMainFrame* frame = MainFrame();
    // The cast gives null for an owner that is no ICommandTarget, and the states then come from
    // the frame alone.
    if (frame) frame->UpdateMenuTree(menu, dynamic_cast<const ICommandTarget*>(owner));
    // The chosen command only comes back from the menu; the items do not run
    // it themselves (they may be the frame's own actions).
    std::vector<std::pair<QAction*, bool>> blocked;
    std::function<void(QMenu*)> block = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            blocked.emplace_back(a, a->blockSignals(true));
            if (a->menu()) block(a->menu());
        }
    };
    block(menu);
    QAction* chosen = menu->exec(QPoint(x, y));
    // Restored in reverse: an action met twice was recorded the second time as already blocked, so
    // its first record, with the true state, must be applied last.
    for (auto it = blocked.rbegin(); it != blocked.rend(); ++it) it->first->blockSignals(it->second);
    if (!chosen || !owner) return;
    bool ok = false;
    // Cancelling the menu has already returned above. An action without a number, or with 0, such
    // as a submenu's title, posts nothing.
    int id = chosen->data().toInt(&ok);
    if (ok && id) PostCommand(owner, id);
}
