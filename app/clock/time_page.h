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

#include "time_control.h"

#include <QWidget>

#include <functional>
#include <map>

class QButtonGroup;
class QLineEdit;
class QRadioButton;

// Control ids of the page, also the object names "edit<id>" / "radio<id>".
enum TimePageControl {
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

class CTimePage : public QWidget {
    Q_OBJECT
public:
    explicit CTimePage(ITimeProfile& profile = ProgramTimeProfile(), QWidget* parent = nullptr);

    // The page's copy of the settings: filled by the sheet's owner before the
    // sheet is shown, read back after it closes.
    void SetValues(const TimeSettings& values) { m_values = values; }
    const TimeSettings& Values() const { return m_values; }

    // Takes the opening values and fills the controls. Runs by itself the
    // first time the page is shown; later calls do nothing.
    void OnInitDialog();
    // Controls to values (with checks) or values to controls. Returns false
    // when a field is refused; the message has been shown and the field has
    // the focus.
    bool UpdateData(bool saveAndValidate);
    bool OnKillActive() { return UpdateData(true); }
    // Reads and checks the controls, then writes the TIME settings.
    bool OnApply();

    void EnableTimeModeFields(int mode);

    bool IsPageModified() const { return m_pageModified; }
    const TimePageOpening& OpeningValues() const { return m_opening; }

    QLineEdit* Edit(int id) const;
    QRadioButton* Radio(int id) const;

    // Where refusal messages go; by default a warning box over the page.
    void SetMessageHandler(std::function<void(const QString&)> handler) { m_message = std::move(handler); }

signals:
    // The page became modified: the sheet enables its Apply button.
    void modified();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void OnTimeModeWhole();
    void OnTimeModeSpan();
    void OnTimeFieldChange();
    void SetPageModified();

    ITimeProfile& m_profile;
    TimeSettings m_values;
    TimePageOpening m_opening;
    bool m_pageModified = false;
    bool m_initialized = false;
    bool m_filling = false;
    std::map<int, QLineEdit*> m_edits;
    QRadioButton* m_whole = nullptr;
    QRadioButton* m_span = nullptr;
    QButtonGroup* m_modeGroup = nullptr;
    std::function<void(const QString&)> m_message;
};
