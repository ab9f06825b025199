// COtherPage: the "雜項" page of the settings sheet: move sounds, reloading
// the last game, the engine-move arrows and the automatic book-games fill.
#pragma once

#include "property_page.h"

#include <map>

class QCheckBox;

enum OtherPageControl {
    IDD_OTHER_PAGE = 110,
    IDC_PLAY_SOUND = 1037,         // SETTINGS/PlaySound
    IDC_RELOAD_LAST_GAME = 1038,   // SETTINGS/ReloadLastGame
    IDC_SHOW_MOVE_MARK = 1039,     // SETTINGS/ShowMoveMark
    IDC_AUTO_LOAD_BOOK_INFO = 1040,  // BOOKINFO/AutoLoadBookInfo
};

class COtherPage : public CPropertyPage {
    Q_OBJECT
public:
    // Reads the four settings.
    explicit COtherPage(QWidget* parent = nullptr);

    bool UpdateData(bool saveAndValidate) override;
    // Reads the checks, then writes the four settings.
    bool OnApply() override;
    void SaveOtherSettings() const;

    // The stored value of a check's setting (0 or 1 once exchanged).
    int Value(int id) const;
    QCheckBox* Check(int id) const;

protected:
    void InitPage() override { UpdateData(false); }

private:
    std::map<int, int> m_values;
    std::map<int, QCheckBox*> m_checks;
};
