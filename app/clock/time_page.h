// CTimePage: the "時間控制" page of the settings sheet, editing the TIME
// settings.
//
// Use by the sheet and its owner:
//   CTimePage page(profile);
//   page.SetValues(timeControl.Settings());   // before the sheet is shown
//   connect(&page, &CTimePage::modified, sheet, ...enable Apply...);
//   // the page initialises itself when first shown (or call OnInitDialog)
//   leaving the page / OK / Apply: page.OnKillActive() then page.OnApply();
//   either returns false when a field is refused: keep the sheet open.
//   after OK: if (page.IsPageModified()) timeControl.ApplyTimeSettings(&page.OpeningValues());
#pragma once

#include "property_page.h"
#include "time_control.h"

#include <map>

class QButtonGroup;
class QLineEdit;
class QRadioButton;

// The page's dialog id (its texts' keys in the language file) and control
// ids, also the object names "edit<id>" / "radio<id>".
enum TimePageControl {
    IDD_TIME_PAGE = 103,
    IDC_PRESTEP_TIME = 1014,
    IDC_PRESTEP_DEPTH = 1015,
    IDC_TOTAL_TIME = 1017,
    IDC_TIME_MODE_WHOLE = 1020,
    IDC_TIME_MODE_SPAN = 1021,
    IDC_SPAN1_MOVES = 1022,
    IDC_SPAN1_TIME = 1023,
    IDC_SPAN2_MOVES = 1024,
    IDC_SPAN2_TIME = 1025,
    IDC_MOVE_INC = 1026,
    IDC_OPERATE_TIME = 1028,
    IDC_MOVES_TO_GO = 1078,
    IDC_TIMEOUT_SEC = 1093,
};

class CTimePage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CTimePage(ITimeProfile& profile = ProgramTimeProfile(), QWidget* parent = nullptr);

    // The page's copy of the settings: filled by the sheet's owner before the
    // sheet is shown, read back after it closes.
    void SetValues(const TimeSettings& values) { m_values = values; }
    const TimeSettings& Values() const { return m_values; }

    // OnInitDialog (the base's, once, when first shown) takes the opening
    // values and fills the controls.
    bool UpdateData(bool saveAndValidate) override;
    // Reads and checks the controls, then writes the TIME settings.
    bool OnApply() override;

    void EnableTimeModeFields(int mode);

    const TimePageOpening& OpeningValues() const { return m_opening; }

    QLineEdit* Edit(int id) const;
    QRadioButton* Radio(int id) const;

protected:
    void InitPage() override;

private:
    void OnTimeModeWhole();
    void OnTimeModeSpan();

    ITimeProfile& m_profile;
    TimeSettings m_values;
    TimePageOpening m_opening;
    std::map<int, QLineEdit*> m_edits;
    QRadioButton* m_whole = nullptr;
    QRadioButton* m_span = nullptr;
    QButtonGroup* m_modeGroup = nullptr;
};
