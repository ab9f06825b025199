/*
 * Builds the settings dialog: sets its button texts, adds the five pages and opens it on the
 * first.
 */
#include "settings_sheet.h"

#include "main_frame.h"
#include "res_strings.h"

CSettingsPropertySheet::CSettingsPropertySheet(const QString& caption, CMainFrame* frame)
    : CPropertySheet(caption, frame), m_skinPage(frame)
{
    setObjectName(QStringLiteral("CSettingsPropertySheet"));
    // The sheet's own texts are keyed by its caption's string id.
    SetButtonTexts(DialogText(IDS_SETTINGS_CAPTION, 1, "確定"), DialogText(IDS_SETTINGS_CAPTION, 2, "取消"),
                   DialogText(IDS_SETTINGS_CAPTION, 12321, "套用(&A)"));
    // The order of these calls is the tab order, so index 0 below is the time page.
    AddPage(&m_timePage);
    AddPage(&m_enginePage);
    AddPage(&m_bookPage);
    AddPage(&m_otherPage);
    AddPage(&m_skinPage);
    Tabs()->setCurrentIndex(0);
}
