// CSettingsPropertySheet: the settings dialog of the main window (F12,
// 引擎 > 設置): five pages, each storing its own settings on OK or Apply.
// CMainFrame::OnSettings (frame_settings.cpp) opens it and, after OK, puts
// the changed pages' settings into effect.
#pragma once

#include "book_page.h"
#include "engine_page.h"
#include "other_page.h"
#include "property_page.h"
#include "skin_page.h"
#include "time_page.h"

class CMainFrame;

enum : int {
    IDS_SETTINGS_CAPTION = 21470,  // 設置
};

class CSettingsPropertySheet : public CPropertySheet {
    Q_OBJECT
public:
    CSettingsPropertySheet(const QString& caption, CMainFrame* frame);

    CTimePage m_timePage;
    CEnginePage m_enginePage;
    CBookPage m_bookPage;
    COtherPage m_otherPage;
    CSkinPropertyPageThemes m_skinPage;
};
