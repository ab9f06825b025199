// The main window's settings command and its look: the settings sheet, the
// skin and the paint theme.
//
// Start-up: the constructor loads the fixed skin of SKIN/THEME (LoadSkin);
// OnCreate sets the paint theme (SetTheme), then loads the skin the user
// chose on the skin page, when one is stored, and applies the theme
// (ApplySkinFile). Each skin loaded brings its font to the panes
// (ApplyPaneFont), at start and from the skin page alike.
#include "main_frame.h"

#include "game_plugs.h"
#include "message_pane.h"
#include "profile.h"
#include "program_folder.h"
#include "res_strings.h"
#include "search_info_list.h"
#include "settings_sheet.h"
#include "skin_manager.h"
#include "time_frame.h"

#include "book_file.h"

#include <QApplication>
#include <QStatusBar>

namespace {

// The fixed skin of each look index, in the skin folder.
struct FixedSkin {
    const char* file;
    const char* ini;
};
constexpr FixedSkin kFixedSkins[] = {
    {"Office2007.cjstyles", ""},
    {"WinXP.Luna.cjstyles", "NormalBlue.INI"},
    {"WinXP.Royale.cjstyles", "NormalRoyale.INI"},
    {"Vista.cjstyles", "NormalBlack2.INI"},
};

}  // namespace

QString CMainFrame::GetStylesDir() const { return QString::fromStdString(ProgramFolder()) + QStringLiteral("Styles/"); }

void CMainFrame::LoadSkin(int theme)
{
    TraceStep("frame:LoadSkin");
    if (theme >= 0 && theme < static_cast<int>(std::size(kFixedSkins))) {
        const FixedSkin& skin = kFixedSkins[theme];
        SkinManager().Load(GetStylesDir() + QString::fromLatin1(skin.file), QString::fromLatin1(skin.ini));
    } else {
        SkinManager().Unload();
    }
    if (m_statusLabel) ApplyTheme();  // the window exists (OnCreate made its status bar)
    else ApplyPaneFont();
}

void CMainFrame::SetTheme(int theme)
{
    TraceStep("frame:SetTheme");
    m_theme = theme;
    // Bars and docking panes share the one paint theme.
    SkinManager().SetPaintTheme(PaintThemeFor(theme, SkinManager().LoadedPath()));
    UpdateToolbars();
    RedrawAll(this);
}

void CMainFrame::ApplyTheme()
{
    WriteProfileInt("SKIN", "THEME", m_theme);
    if (m_theme == 2) SkinManager().SetPaintTheme(PaintThemeFor(2, SkinManager().LoadedPath()));
    ApplyPaneFont();
    RedrawAll(this);
    statusBar()->repaint();
    UpdateToolbars();
}

void CMainFrame::ApplyPaneFont()
{
    m_paneFont = QApplication::font("QMenu");
    if (m_paneFont.pointSizeF() > 1) m_paneFont.setPointSizeF(m_paneFont.pointSizeF() - 1);
    else if (m_paneFont.pixelSize() > 1) m_paneFont.setPixelSize(m_paneFont.pixelSize() - 1);
    if (m_enginePane) m_enginePane->setFont(m_paneFont);
    if (m_searchList) m_searchList->setFont(m_paneFont);
}

void CMainFrame::ApplySkinFile()
{
    TraceStep("frame:ApplySkinFile");
    const std::string path = GetProfileString("SKIN", "SKIN_PATH", "");
    const std::string ini = GetProfileString("SKIN", "SKIN_CONFIG", "");
    // A stale path loads nothing; the fixed skin stays.
    if (!path.empty() && !ini.empty()) SkinManager().Load(QString::fromStdString(path), QString::fromStdString(ini));
    ApplyTheme();
}

void CMainFrame::OnSettings()
{
    CSettingsPropertySheet sheet(ResString(IDS_SETTINGS_CAPTION, "設置"), this);
    sheet.m_timePage.SetValues(FrameTimeControl(*this).Settings());
    if (sheet.exec() != QDialog::Accepted) return;

    if (sheet.m_timePage.IsPageModified()) ::ApplyTimeSettings(*this, sheet.m_timePage);
    if (sheet.m_enginePage.IsPageModified()) OnRestartEngine();
    if (sheet.m_bookPage.IsPageModified()) {
        m_followBookCount = GetProfileInt("SETTINGS", "FollowBookCount", 20);
        SetBookIndexMode(GetProfileInt("SETTINGS", "BookIndex", 0));
        RefreshMoveLists();
    }
    if (sheet.m_otherPage.IsPageModified()) {
        SetBoardShowArrows(GetProfileInt("SETTINGS", "ShowMoveMark", 1) != 0);
        m_autoLoadBookInfo = GetProfileInt("BOOKINFO", "AutoLoadBookInfo", 0);
        FillBookGames(m_game);
    }
}
