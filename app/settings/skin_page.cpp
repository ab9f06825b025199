/*
 * Drives the skin page: selecting a list row fills two combos, and that selection or a later combo
 * pick ends in ApplySkinChoice, which stores and loads one scheme and has the look redrawn. Rows
 * and combo items carry indexes into m_skins, so they must be rebuilt together with it, as
 * RefreshSkinList does through ClearSkinList. The m_filling flag keeps the list's selection signal
 * quiet meanwhile. The combos need no such flag, because QComboBox::activated comes from the
 * user's picks and not from code that sets the index.
 */
#include "skin_page.h"

#include "main_frame.h"
#include "profile.h"
#include "program_folder.h"
#include "res_strings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPoint>

namespace {

// Item data of the combos: the skin (its index in the list of skins) and
// the record of that skin the item stands for.
QVariant RecordData(int skin, int record) { return QVariant(QPoint(skin, record)); }

}  // namespace

CSkinPropertyPageThemes::CSkinPropertyPageThemes(CMainFrame* frame, QWidget* parent)
    : CPropertyPage(parent), m_frame(frame)
{
    setWindowTitle(DialogText(IDD_SKIN_PAGE, 0, "皮膚和外觀"));
    setObjectName(QStringLiteral("CSkinPropertyPageThemes"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list%1").arg(IDC_SKIN_LIST));
    m_colors = new QComboBox(this);
    m_colors->setObjectName(QStringLiteral("combo%1").arg(IDC_SKIN_COLORS));
    m_sizes = new QComboBox(this);
    m_sizes->setObjectName(QStringLiteral("combo%1").arg(IDC_SKIN_SIZES));

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_list, 0, 0, 1, 2);
    auto* colorLabel = new QLabel(DialogText(IDD_SKIN_PAGE, 3001, "&C顏色方案"), this);
    colorLabel->setBuddy(m_colors);
    grid->addWidget(colorLabel, 1, 0);
    grid->addWidget(m_colors, 1, 1);
    auto* sizeLabel = new QLabel(DialogText(IDD_SKIN_PAGE, 3002, "&F字体大小:"), this);
    sizeLabel->setBuddy(m_sizes);
    grid->addWidget(sizeLabel, 2, 0);
    grid->addWidget(m_sizes, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);

    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_filling) OnSkinSelChange();
    });
    connect(m_colors, &QComboBox::activated, this, [this] { OnSkinSchemeChange(); });
    connect(m_sizes, &QComboBox::activated, this, [this] { OnSkinSchemeChange(); });
}

QString CSkinPropertyPageThemes::StylesDir() const
{
    // A folder set by hand wins over the frame's, and the program folder serves when there is no
    // frame. "Styles/" is appended without a separator, so ProgramFolder() has to end in a slash.
    if (!m_stylesDir.isEmpty()) return m_stylesDir;
    if (m_frame) return m_frame->GetStylesDir();
    return QString::fromStdString(ProgramFolder()) + QStringLiteral("Styles/");
}

void CSkinPropertyPageThemes::ClearSkinList()
{
    m_filling = true;
    m_list->clear();
    m_colors->clear();
    m_sizes->clear();
    m_filling = false;
    m_skins.clear();
}

void CSkinPropertyPageThemes::RefreshSkinList()
{
    ClearSkinList();
    m_skins = FindSkins(StylesDir());
    m_filling = true;
    for (std::size_t i = 0; i < m_skins.size(); ++i) {
        auto* item = new QListWidgetItem(m_skins[i].displayName, m_list);
        item->setData(Qt::UserRole, static_cast<int>(i));
    }
    new QListWidgetItem(ResString(IDS_NO_SKIN, "關閉皮膚"), m_list);  // no item data
    // No row starts selected, so opening the page loads nothing and the first click on a row
    // counts as a change, even on the skin in use.
    m_list->setCurrentRow(-1);
    m_list->clearSelection();
    m_filling = false;
}

void CSkinPropertyPageThemes::OnSkinSelChange()
{
    m_colors->clear();
    m_sizes->clear();
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) return;
    const QVariant data = selected.front()->data(Qt::UserRole);
    // Validity is tested before toInt(), which gives 0 for an invalid QVariant and would turn "no
    // skin" into the first skin.
    if (!data.isValid()) {
        // No skin until the next start: the stored choice stays.
        SkinManager().Unload();
        ApplyTheme();
        return;
    }
    const int skin = data.toInt();
    const SkinFileEntry& entry = m_skins[static_cast<std::size_t>(skin)];
    // Each distinct colour and size is added once, with the first record that has it. If skin 3
    // has the records Blue/Normal, Blue/Large, Silver/Normal and Silver/Large, the colour items
    // are (3,0) and (3,2), the size items (3,0) and (3,1).
    for (std::size_t r = 0; r < entry.records.size(); ++r) {
        const SkinSchemeRecord& record = entry.records[r];
        if (m_colors->findText(record.colorScheme, Qt::MatchFixedString) < 0)
            m_colors->addItem(record.colorScheme, RecordData(skin, static_cast<int>(r)));
        if (m_sizes->findText(record.size, Qt::MatchFixedString) < 0)
            m_sizes->addItem(record.size, RecordData(skin, static_cast<int>(r)));
    }
    m_colors->setCurrentIndex(0);
    m_sizes->setCurrentIndex(0);
    OnSkinSchemeChange();
}

void CSkinPropertyPageThemes::OnSkinSchemeChange()
{
    ApplySkinChoice(m_colors->currentIndex(), m_sizes->currentIndex());
}

// Turns the two picks back into one record: the items give a colour text and a size text, and the
// first record of the skin with both is stored and loaded. With the four records above, Silver
// from (3,2) and Large from (3,1) meet in record 3. Without a valid size index the colour alone
// decides. A pair that no record has stores and loads nothing.
void CSkinPropertyPageThemes::ApplySkinChoice(int colorIndex, int sizeIndex)
{
    if (colorIndex < 0 || colorIndex >= m_colors->count()) return;
    const QPoint colorItem = m_colors->itemData(colorIndex).toPoint();
    const SkinFileEntry& entry = m_skins.at(static_cast<std::size_t>(colorItem.x()));
    const QString colour = entry.records.at(static_cast<std::size_t>(colorItem.y())).colorScheme;
    QString size;
    if (sizeIndex >= 0 && sizeIndex < m_sizes->count()) {
        const QPoint sizeItem = m_sizes->itemData(sizeIndex).toPoint();
        size = m_skins.at(static_cast<std::size_t>(sizeItem.x())).records.at(static_cast<std::size_t>(sizeItem.y())).size;
    }
    for (const SkinSchemeRecord& record : entry.records) {
        if (record.colorScheme != colour || (!size.isEmpty() && record.size != size)) continue;
        WriteProfileString("SKIN", "SKIN_PATH", entry.path.toStdString());
        WriteProfileString("SKIN", "SKIN_CONFIG", record.iniName.toStdString());
        SkinManager().Load(entry.path, record.iniName);
        break;
    }
    ApplyTheme();
}

void CSkinPropertyPageThemes::ApplyTheme()
{
    if (m_frame) {
        m_frame->ApplyTheme();
        m_frame->RedrawAll(this);
    } else {
        update();
    }
}
