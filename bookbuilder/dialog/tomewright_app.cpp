#include "tomewright_app.h"

#include "file_replace.h"
#include "game_header.h"
#include "notation.h"
#include "program_folder.h"
#include "qt_language.h"
#include "tomewright_dlg.h"
#include "window_place.h"

#include <memory>

CTomewrightApp::CTomewrightApp() : m_profile(ProgramPath("Tomewright.INI")) {}

void CTomewrightApp::UseBuilderLanguage()
{
    UseQtLanguage(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
}

int CTomewrightApp::InitInstance()
{
    // Files a killed build left half-written beside the outputs or the profile.
    RemoveStaleWriterTemps(CTomewrightDlg::OutputFolder());
    RemoveStaleWriterTemps(ProgramFolder());
    SelectNotationTables(0);
    UseBuilderLanguage();
    SetGameHeaderDefaults(std::make_shared<BuilderGameHeaderDefaults>());
    // Message boxes and the folder chooser land wholly on the screen too.
    KeepDialogsOnScreen();
    CTomewrightDlg dlg(m_profile);
    PlaceWindowOnScreen(dlg);
    KeepFrameOnScreen(dlg);
    dlg.exec();
    return 0;
}
