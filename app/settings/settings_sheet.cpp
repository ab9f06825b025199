#include "settings_sheet.h"

#include "main_frame.h"

CSettingsPropertySheet::CSettingsPropertySheet(const QString& caption, CMainFrame* frame)
    : CPropertySheet(caption, frame), m_skinPage(frame)
{
    setObjectName(QStringLiteral("CSettingsPropertySheet"));
    AddPage(&m_timePage);
    AddPage(&m_enginePage);
    AddPage(&m_bookPage);
    AddPage(&m_otherPage);
    AddPage(&m_skinPage);
    Tabs()->setCurrentIndex(0);
}
