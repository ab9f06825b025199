// CEnginePage: the "引擎" page of the settings sheet. It edits the ENGINE
// settings (which engine runs and its search options) and, on OK or Apply,
// writes them and the engine options file beside the engine; the frame then
// restarts the engine so it reads the file.
//
// Drop-down lists show stored values by index: 1068 (threads) items "1".."N"
// with index THREAD - 1; 1080 (control) items "-1", "1".."N" with index
// CONTROL + 1 (item "2" stores 1); 1076 and 1078 items "0".."4". A stored
// value that has no item shows no selection and is kept unless the user
// picks an item.
#pragma once

#include "engine_ini.h"
#include "property_page.h"

#include <map>

class QCheckBox;
class QComboBox;
class QLineEdit;

enum EnginePageControl {
    IDD_ENGINE_PAGE = 105,
    IDC_ENGINE_HASH = 1028,           // edit, 4..4096 (M)
    IDC_ENGINE_THREADS = 1068,        // drop-down
    IDC_ENGINE_FILE = 1070,           // edit
    IDC_ENGINE_RECAP_EXTEND = 1071,   // check
    IDC_ENGINE_SINGLE_EXTEND = 1073,  // check
    IDC_ENGINE_ASP_SEARCH = 1074,     // check
    IDC_ENGINE_DRAW_SCORE = 1075,     // edit, integer
    IDC_ENGINE_CHECK_DEPTH = 1076,    // drop-down 0..4
    IDC_ENGINE_CLEAR_HASH = 1077,     // check
    IDC_ENGINE_PRUNING_DEPTH = 1078,  // drop-down 0..4
    IDC_ENGINE_CONTROL = 1080,        // drop-down
};

// The index offsets of the drop-down lists (index = value + offset).
constexpr int kThreadsOffset = -1;
constexpr int kControlOffset = 1;

class CEnginePage : public CPropertyPage {
    Q_OBJECT
public:
    // Reads the ENGINE settings; processors is N, the number of thread and
    // control items (0: the machine's).
    explicit CEnginePage(QWidget* parent = nullptr, int processors = 0);

    bool UpdateData(bool saveAndValidate) override;
    // Reads and checks the controls, then SaveEngineSettings.
    bool OnApply() override;
    // Writes the ENGINE keys, then the engine options file.
    void SaveEngineSettings() const { m_settings.Save(); }

    const CEngineSettings& Settings() const { return m_settings; }
    int Processors() const { return m_processors; }

    QLineEdit* Edit(int id) const;
    QComboBox* Combo(int id) const;
    QCheckBox* Check(int id) const;

protected:
    void InitPage() override;

private:
    CEngineSettings m_settings;
    int m_processors;
    std::map<int, QLineEdit*> m_edits;
    std::map<int, QComboBox*> m_combos;
    std::map<int, QCheckBox*> m_checks;
};
