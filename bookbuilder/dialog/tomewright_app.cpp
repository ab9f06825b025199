#include "tomewright_app.h"

#include "game_header.h"
#include "notation.h"
#include "program_folder.h"
#include "tomewright_dlg.h"

#include <memory>

CTomewrightApp::CTomewrightApp() : m_profile(ProgramPath("Tomewright.INI")) {}

int CTomewrightApp::InitInstance()
{
    SelectNotationTables(0);
    SetGameHeaderDefaults(std::make_shared<BuilderGameHeaderDefaults>());
    CTomewrightDlg dlg(m_profile);
    dlg.exec();
    return 0;
}
