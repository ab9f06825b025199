// CSkinPropertyPageThemes: the "皮膚和外觀" page of the settings sheet. It
// lists the skins of the skin folder (and "關閉皮膚", no skin), offers the
// colour schemes and sizes of the chosen skin, and applies a choice at once:
// the skin manager loads it, SKIN/SKIN_PATH and SKIN/SKIN_CONFIG remember it,
// and the frame redraws in the new look. Nothing waits for OK; Cancel keeps
// the look. "關閉皮膚" removes the skin until the next start.
#pragma once

#include "property_page.h"
#include "skin_manager.h"

#include <vector>

class CMainFrame;
class QComboBox;
class QListWidget;

enum SkinPageControl {
    IDD_SKIN_PAGE = 181,
    IDC_SKIN_LIST = 1000,    // list box
    IDC_SKIN_COLORS = 1022,  // drop-down: colour schemes
    IDC_SKIN_SIZES = 1023,   // drop-down: sizes
};

enum : int {
    IDS_NO_SKIN = 21494,  // 關閉皮膚
};

class CSkinPropertyPageThemes : public CPropertyPage {
    Q_OBJECT
public:
    // frame: the window that takes the look (null: none, for tests).
    explicit CSkinPropertyPageThemes(CMainFrame* frame = nullptr, QWidget* parent = nullptr);

    // The folder searched; by default the frame's skin folder.
    void SetStylesDir(const QString& dir) { m_stylesDir = dir; }
    QString StylesDir() const;

    // Lists the skins of the folder again, then "關閉皮膚"; no row selected.
    void RefreshSkinList();
    void OnSkinSelChange();
    void OnSkinSchemeChange();
    void ApplySkinChoice(int colorIndex, int sizeIndex);

    const std::vector<SkinFileEntry>& Skins() const { return m_skins; }
    QListWidget* SkinList() const { return m_list; }
    QComboBox* ColorCombo() const { return m_colors; }
    QComboBox* SizeCombo() const { return m_sizes; }

protected:
    void InitPage() override { RefreshSkinList(); }

private:
    void ClearSkinList();
    void ApplyTheme();

    CMainFrame* m_frame;
    QString m_stylesDir;
    std::vector<SkinFileEntry> m_skins;
    QListWidget* m_list = nullptr;
    QComboBox* m_sizes = nullptr;
    QComboBox* m_colors = nullptr;
};
