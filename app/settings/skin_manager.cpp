/*
 * Finds skin files, reads their schemes and applies one to the whole application as a palette,
 * font and style sheet. A skin is a Qt resource file: CMountedSkin checks and mounts it,
 * ParseThemesIni lists its schemes, and ReadScheme turns one scheme's ini into a SchemeLook.
 * CSkinManager captures the start-up look before its first change, builds each skin on that look
 * and returns to it in Unload. The application sheet is joined from the start sheet, the paint
 * theme and the skin's sheet. The loaded skin stays mounted in g_keptMount until another replaces
 * it or Unload runs.
 */
#include "skin_manager.h"

#include "regular_files.h"
#include "resource_file.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QResource>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace {

// In UTF-16 units; ReadSkinTexts cuts longer names.
constexpr qsizetype kMaxDisplayName = 255;
// The skins listed from one folder and the schemes taken from one skin.
constexpr std::size_t kMaxSkins = 256;
constexpr std::size_t kMaxRecords = 256;
// A skin's own files are small; anything bigger is not read.
constexpr qint64 kMaxSkinTextBytes = 1 << 20;

// Strips spaces and tabs at the front only; trailing blanks stay part of the value.
QString WithoutLeadingBlanks(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    return s.mid(i);
}

// The size is checked before anything is read, and on failure text keeps its old content.
bool ReadResourceText(const QString& path, QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxSkinTextBytes) return false;
    text = QString::fromUtf8(f.readAll());
    return true;
}

// A skin's bytes mounted under a root of their own.
struct SkinMount {
    // Qt does not copy registered data, so these bytes must outlive the registration. Sharing them
    // lets a copied mount keep them alive.
    std::shared_ptr<const QByteArray> bytes;
    QString root;
};

// A skin file mounted for as long as this object lives. Qt trusts every
// offset of a mounted file, so the file is read once, checked whole, and
// those very bytes are mounted: a damaged skin is never handed to Qt.
class CMountedSkin {
public:
    // Failure is not thrown: the object just stays unmounted, so callers must ask Mounted() before
    // using File or FindFile.
    explicit CMountedSkin(const QString& path)
    {
        // A new root for each object, such as /kovskin/1 then /kovskin/2, lets a new skin be read
        // while the previous one is still mounted without their files mixing.
        static int serial = 0;
        m_mount.root = QStringLiteral("/kovskin/%1").arg(++serial);
        // A folder, a FIFO or a missing file is refused here first.
        auto bytes = std::make_shared<QByteArray>();
        if (!ReadRegularFile(path, static_cast<qint64>(ResourceFileLimits().maxFileBytes), *bytes)) return;
        if (!CheckResourceFile(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())))) return;
        m_mount.bytes = std::move(bytes);
        m_mounted = QResource::registerResource(Data(m_mount), m_mount.root);
    }
    ~CMountedSkin() { Release(); }
    // A copy would unregister the same mount a second time.
    CMountedSkin(const CMountedSkin&) = delete;
    CMountedSkin& operator=(const CMountedSkin&) = delete;

    bool Mounted() const { return m_mounted; }
    // The leading colon makes it a Qt resource path, for example ":/kovskin/1/Themes.ini".
    QString File(const QString& name) const { return QLatin1Char(':') + m_mount.root + QLatin1Char('/') + name; }
    // The file of the skin whose name equals name without case; "" when none.
    QString FindFile(const QString& name) const
    {
        const QStringList files = QDir(QLatin1Char(':') + m_mount.root).entryList(QDir::Files);
        for (const QString& f : files)
            if (f.compare(name, Qt::CaseInsensitive) == 0) return File(f);
        return {};
    }
    // Keeps the skin mounted after this object is gone (its style sheet may
    // name images in it); ReleaseMount undoes it.
    SkinMount Keep()
    {
        // Cleared so that the destructor leaves the registration alone; the caller now has to
        // release the returned mount.
        m_mounted = false;
        return m_mount;
    }
    static void ReleaseMount(const SkinMount& mount)
    {
        // An empty mount, as before the first load, is skipped. Unregistering needs the same data
        // pointer and root that were registered.
        if (mount.bytes) QResource::unregisterResource(Data(mount), mount.root);
    }

private:
    static const uchar* Data(const SkinMount& mount) { return reinterpret_cast<const uchar*>(mount.bytes->constData()); }
    void Release()
    {
        if (m_mounted) ReleaseMount(m_mount);
        m_mounted = false;
    }
    SkinMount m_mount;
    bool m_mounted = false;
};

// The mount of the skin in use, empty when there is none. Load and Unload must release the old one
// before they overwrite it, or it stays registered with no handle left.
SkinMount g_keptMount;

struct SchemeLook {
    QPalette palette;
    // 0 means the scheme names no usable size, and Load then keeps the start-up size.
    double fontSize = 0;
    QString styleSheet;
};

// "[Palette]" colours by role name, "[Skin]" FontSize and StyleSheet.
bool ReadScheme(const CMountedSkin& skin, const QString& iniFile, const QPalette& base, SchemeLook& look)
{
    QString text;
    if (!ReadResourceText(iniFile, text)) return false;
    std::map<QString, QColor> colours;
    QString section;
    for (QString line : text.split(u'\n')) {
        // Also removes the carriage return of a CRLF line end.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // For "[Palette]" the bracket is at 8, so 7 characters from index 1 are taken and
            // lowered to "palette".
            section = line.mid(1, line.indexOf(u']') - 1).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=" and those with nothing before it.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (section == u"palette") {
            const QColor c = QColor::fromString(value);
            // A colour that does not parse is dropped and its role keeps the derived shade. Of two
            // lines for one role the later valid one wins.
            if (c.isValid()) colours[key.toLower()] = c;
        } else if (section == u"skin") {
            if (key.compare(u"FontSize", Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const double size = value.toDouble(&ok);
                // A size outside 4 to 72, or one that is no number, leaves fontSize unchanged.
                if (ok && size >= 4 && size <= 72) look.fontSize = size;
            } else if (key.compare(u"StyleSheet", Qt::CaseInsensitive) == 0) {
                const QString file = skin.FindFile(value);
                // The sheet is optional: when the file is missing or too big the scheme still
                // loads without it.
                if (!file.isEmpty()) ReadResourceText(file, look.styleSheet);
            }
        }
    }
    auto colour = [&](const char* role) {
        auto it = colours.find(QString::fromLatin1(role).toLower());
        return it == colours.end() ? QColor() : it->second;
    };
    // Window and Button give the shades in between; the roles named then
    // override them.
    const QColor window = colour("Window"), button = colour("Button");
    // The base colours remain only when the scheme names neither Window nor Button. Otherwise
    // QPalette computes a full set from the two, with the one given standing in for a missing one.
    QPalette pal = base;
    if (window.isValid() || button.isValid())
        pal = QPalette(button.isValid() ? button : window, window.isValid() ? window : button);
    // Ini keys are matched with Qt's own enumerator names, so "highlightedtext=" sets
    // HighlightedText and no table of roles is needed here.
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (int i = 0; i < roles.keyCount(); ++i) {
        const auto role = static_cast<QPalette::ColorRole>(roles.value(i));
        // NColorRoles is the count of roles, not a role that can be set.
        if (role >= QPalette::NColorRoles) continue;
        const QColor c = colour(roles.key(i));
        if (!c.isValid()) continue;
        pal.setColor(QPalette::Active, role, c);
        pal.setColor(QPalette::Inactive, role, c);
        pal.setColor(QPalette::Disabled, role, c);
    }
    // Disabled text halfway to its background.
    auto half = [](const QColor& a, const QColor& b) {
        // Per channel with integer division: text 0 on a ground of 240 gives 120.
        return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
    };
    // Must follow the role loop, which gave the Disabled group the full text colour. The inputs
    // come from the Active group, so these three mixes do not affect each other.
    pal.setColor(QPalette::Disabled, QPalette::WindowText,
                 half(pal.color(QPalette::Active, QPalette::WindowText), pal.color(QPalette::Active, QPalette::Window)));
    pal.setColor(QPalette::Disabled, QPalette::Text,
                 half(pal.color(QPalette::Active, QPalette::Text), pal.color(QPalette::Active, QPalette::Base)));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText,
                 half(pal.color(QPalette::Active, QPalette::ButtonText), pal.color(QPalette::Active, QPalette::Button)));
    // Comes last, so that both derived and named colours are checked; the Disabled group stays as
    // faint as it was just made.
    look.palette = ReadablePalette(pal);
    return true;
}

// Bars, dock titles and the status bar of each paint theme. Colours come
// from the palette, so a skin's colours reach the bars too.
const char kMenuItems[] =
    "QMenuBar::item { background: transparent; color: palette(window-text); padding: 2px 6px; }"
    "QMenuBar::item:selected { background: palette(highlight); color: palette(highlighted-text); }";

const char kTheme0[] =  // bars with a soft gradient, rounded dock titles
    "QMenuBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(light), stop:1 palette(button)); }"
    "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(light), stop:1 palette(button));"
    " border: none; border-bottom: 1px solid palette(mid); spacing: 2px; }"
    "QDockWidget { color: palette(window-text); }"
    "QDockWidget::title { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(midlight), stop:1 palette(mid));"
    " border-radius: 3px; padding: 3px 5px; text-align: left; }"
    "QStatusBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(light), stop:1 palette(button)); }";

const char kTheme1[] =  // flat bars with thin lines
    "QMenuBar { background: palette(window); border-bottom: 1px solid palette(mid); }"
    "QToolBar { background: palette(window); border: 1px solid palette(mid); spacing: 2px; }"
    "QDockWidget { color: palette(window-text); }"
    "QDockWidget::title { background: palette(button); border: 1px solid palette(mid); padding: 2px 4px; text-align: left; }"
    "QStatusBar { background: palette(window); border-top: 1px solid palette(mid); }";

const char kTheme2[] =  // light bars with dark text
    "QMenuBar { background: palette(window); }"
    "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(light), stop:1 palette(window));"
    " border: none; spacing: 2px; }"
    "QDockWidget { color: palette(window-text); }"
    "QDockWidget::title { background: palette(button); border-bottom: 1px solid palette(mid); padding: 3px 4px; text-align: left; }"
    "QStatusBar { background: palette(window); }";

const char kTheme3[] =  // deeper gradients
    "QMenuBar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 palette(light), stop:1 palette(button)); }"
    "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(button), stop:1 palette(mid));"
    " border: none; spacing: 2px; }"
    "QDockWidget { color: palette(window-text); }"
    "QDockWidget::title { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(button), stop:1 palette(mid));"
    " padding: 3px 4px; text-align: left; }"
    "QStatusBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(button), stop:1 palette(mid)); }";

// Reached when PaintThemeFor turns look 2 into 5 for an Office2007 skin.
const char kTheme5[] =  // ribbon-like: glossy bars, highlighted dock titles
    "QMenuBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(light), stop:0.5 palette(midlight),"
    " stop:1 palette(button)); border-bottom: 1px solid palette(highlight); }"
    "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(light), stop:0.5 palette(midlight),"
    " stop:1 palette(button)); border: 1px solid palette(mid); border-radius: 3px; spacing: 2px; }"
    "QDockWidget { color: palette(window-text); }"
    "QDockWidget::title { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(light), stop:1 palette(midlight));"
    " border: 1px solid palette(highlight); border-radius: 2px; padding: 3px 5px; text-align: left; }"
    "QStatusBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(midlight), stop:1 palette(button));"
    " border-top: 1px solid palette(highlight); }";

// The WCAG relative luminance, 0 for black and 1 for white. Each sRGB channel is made linear
// first, then weighted by how bright the eye sees it; the weights add up to 1.
double RelativeLuminance(const QColor& c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The WCAG AA minimum for text of normal size.
constexpr double kReadableContrast = 4.5;
// Text above this relative luminance counts as light: its ground is darkened.
constexpr double kLightTextLuminance = 0.18;
// A ground too close to its text is moved in at most this many steps, each
// darker or lighter by this factor (QColor::darker/lighter, 100 = unchanged).
constexpr int kMaxGroundSteps = 64;
// A step of 6 percent. 64 of them change the brightness by a factor of about 41, enough to take
// 255 down to roughly 6.
constexpr int kGroundStepFactor = 106;

}  // namespace

// Runs from 1 for equal colours to 1.05 / 0.05 = 21 for black and white. The order of the
// arguments does not matter.
double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Works on its own copy and moves only the ground colours; text colours stay as given. The
// Disabled group is not touched.
QPalette ReadablePalette(QPalette palette)
{
    using R = QPalette;
    // Each ground role appears once, so moving one ground cannot spoil a pair already handled.
    // Text appears twice because it is drawn on both Base and AlternateBase.
    const std::pair<R::ColorRole, R::ColorRole> pairs[] = {
        {R::WindowText, R::Window},        {R::Text, R::Base},           {R::Text, R::AlternateBase},
        {R::ButtonText, R::Button},        {R::HighlightedText, R::Highlight}, {R::ToolTipText, R::ToolTipBase},
    };
    for (R::ColorGroup group : {R::Active, R::Inactive}) {
        for (const auto& [textRole, groundRole] : pairs) {
            const QColor text = palette.color(group, textRole);
            QColor ground = palette.color(group, groundRole);
            if (ContrastRatio(text, ground) >= kReadableContrast) continue;
            // Away from the text a little at a time, keeping the hue; black
            // or white at the end of the way always reads.
            const bool lightText = RelativeLuminance(text) > kLightTextLuminance;
            // White text on grey 128 has a ratio of about 3.95. One step darker gives about 121
            // and 4.35, the next about 114 and 4.8, where the loop stops.
            for (int step = 0; step < kMaxGroundSteps && ContrastRatio(text, ground) < kReadableContrast; ++step)
                ground = lightText ? ground.darker(kGroundStepFactor) : ground.lighter(kGroundStepFactor);
            // Needed because the steps scale the brightness: a black ground multiplied by 1.06
            // stays black, so black text on it gets a white ground only here.
            if (ContrastRatio(text, ground) < kReadableContrast) ground = lightText ? QColor(Qt::black) : QColor(Qt::white);
            palette.setColor(group, groundRole, QColor(ground.rgb()));  // 8 bits a channel, as painted
        }
    }
    return palette;
}

// Walks the text once with a small state: section holds the ini name of the scheme being read and
// is empty outside one. A record is added as soon as both values are known. Records keep the order
// of the text, and Load uses the first as its default.
std::vector<SkinSchemeRecord> ParseThemesIni(const QString& text)
{
    std::vector<SkinSchemeRecord> records;
    QString section, colour, size;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        line = WithoutLeadingBlanks(line);
        if (line.isEmpty() || line[0] == u';') continue;
        // "[file", one separator, the name, "]": a shorter header names no
        // section and counts as any other one.
        if (line.size() >= 7 && line.startsWith(QLatin1String("[file"), Qt::CaseInsensitive)) {
            // "[File.NormalBlue]" has 17 characters, so 10 are taken from index 6, giving
            // "NormalBlue.ini". The last character is dropped without being looked at.
            section = line.mid(6, line.size() - 7) + QStringLiteral(".ini");
            // Forget a half-read section, so that its colour cannot pair with the size of the
            // next.
            colour.clear();
            size.clear();
            continue;
        }
        if (line[0] == u'[') {
            section.clear();
            colour.clear();
            size.clear();
            continue;
        }
        // Skips everything before the first file header, and the rest of a section whose record is
        // complete.
        if (section.isEmpty()) continue;
        const qsizetype eq = line.indexOf(u'=', 1);
        if (eq < 1) continue;
        const QString value = WithoutLeadingBlanks(line.mid(eq + 1));
        // Only the start of the line is compared, so any key beginning with this word counts. An
        // empty value leaves the record incomplete.
        if (line.startsWith(QLatin1String("ColorSchemes"), Qt::CaseInsensitive))
            colour = value;
        else if (line.startsWith(QLatin1String("Sizes"), Qt::CaseInsensitive))
            size = value;
        else
            continue;
        // The two keys may come in either order.
        if (!colour.isEmpty() && !size.isEmpty()) {
            records.push_back({section, colour, size});
            section.clear();  // one record per section
            if (records.size() == kMaxRecords) break;
        }
    }
    return records;
}

// Mounts the skin just for this call. Either output pointer may be null, and both are written only
// after both texts were read, so a failure leaves the caller's strings alone.
bool ReadSkinTexts(const QString& path, QString* themesIni, QString* displayName)
{
    CMountedSkin skin(path);
    if (!skin.Mounted()) return false;
    QString themes, name;
    if (!ReadResourceText(skin.File(QStringLiteral("Themes.ini")), themes)) return false;
    if (!ReadResourceText(skin.File(QStringLiteral("5000.txt")), name)) return false;
    // Only the first line is the name. Without a line break indexOf gives -1, and left(-1) keeps
    // the whole text.
    name = name.left(name.indexOf(u'\n'));
    if (name.endsWith(u'\r')) name.chop(1);
    if (themesIni) *themesIni = themes;
    if (displayName) *displayName = name.left(kMaxDisplayName);
    return true;
}

// Lists the skins in name order, hidden files included. Files that do not mount, lack one of the
// two texts or yield no scheme are left out without an error. Each is unmounted again before the
// next is tried.
std::vector<SkinFileEntry> FindSkins(const QString& folder)
{
    std::vector<SkinFileEntry> skins;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& f : files) {
        const QString name = f.fileName();
        if (!name.endsWith(QLatin1String(".cjstyles"), Qt::CaseInsensitive) &&
            !name.endsWith(QLatin1String(".msstyles"), Qt::CaseInsensitive))
            continue;
        SkinFileEntry entry;
        entry.path = f.absoluteFilePath();
        QString themes;
        if (!ReadSkinTexts(entry.path, &themes, &entry.displayName)) continue;
        entry.records = ParseThemesIni(themes);
        if (!entry.records.empty()) skins.push_back(std::move(entry));
        if (skins.size() == kMaxSkins) break;
    }
    return skins;
}

// Only look 2 depends on the skin: with "Styles/Office2007.cjstyles" loaded it becomes 5, with
// other skins it stays 2. The match is case-sensitive and covers the whole path, folders included,
// but not a match at its very first character.
int PaintThemeFor(int lookIndex, const QString& loadedSkinPath)
{
    if (lookIndex == 2 && loadedSkinPath.indexOf(QLatin1String("Office2007")) > 0) return 5;
    return lookIndex;
}

QString PaintThemeStyleSheet(int theme)
{
    const char* sheet = nullptr;
    switch (theme) {
    case 0: sheet = kTheme0; break;
    case 1: sheet = kTheme1; break;
    case 2: sheet = kTheme2; break;
    case 3: sheet = kTheme3; break;
    case 5: sheet = kTheme5; break;
    // A number without a sheet, such as 4, adds nothing, not even the shared menu rules.
    default: return {};
    }
    return QString::fromLatin1(sheet) + QString::fromLatin1(kMenuItems);
}

// ---------------------------------------------------------------- manager

CSkinManager& SkinManager()
{
    static CSkinManager manager;
    return manager;
}

// Takes effect once, and must run before the first change to style, palette, font or sheet. Called
// later, it would record a skin as the start-up look and Unload could not get back.
void CSkinManager::CaptureStartUpLook()
{
    if (m_captured || !qApp) return;
    m_captured = true;
    // Under an application style sheet the style has no name; the start
    // style is then kept.
    m_startStyle = QApplication::style()->name();
    // The system's own colours are made readable too.
    m_startPalette = ReadablePalette(QApplication::palette());
    // Skipped when nothing had to be adjusted, which spares the application a palette change.
    if (m_startPalette != QApplication::palette()) QApplication::setPalette(m_startPalette);
    m_startFont = QApplication::font();
    m_startSheet = qApp->styleSheet();
}

void CSkinManager::ApplyStyleSheet()
{
    if (!qApp) return;
    // Of rules with equal weight the later one wins, so the skin's sheet overrides the paint
    // theme, and both override the start-up sheet.
    QString sheet = m_startSheet;
    sheet += PaintThemeStyleSheet(m_paintTheme);
    sheet += m_skinSheet;
    // Set even when unchanged: it repolishes every widget, which takes a new
    // palette's colours into the sheet's palette() references.
    qApp->setStyleSheet(sheet);
}

// Everything that can fail comes before the style, font and sheet are changed, so a false result
// leaves the present skin in use and still mounted. An empty iniName picks the first scheme listed
// in Themes.ini.
bool CSkinManager::Load(const QString& path, const QString& iniName)
{
    if (!qApp) return false;
    auto skin = std::make_unique<CMountedSkin>(path);
    if (!skin->Mounted()) return false;
    QString themes;
    if (!ReadResourceText(skin->File(QStringLiteral("Themes.ini")), themes)) return false;
    QString ini = iniName;
    if (ini.isEmpty()) {
        const std::vector<SkinSchemeRecord> records = ParseThemesIni(themes);
        if (records.empty()) return false;
        ini = records.front().iniName;
    }
    const QString iniFile = skin->FindFile(ini);
    if (iniFile.isEmpty()) return false;

    CaptureStartUpLook();
    SchemeLook look;
    // Built on the start-up palette, not the current one, so no colour of the previous skin is
    // carried over.
    if (!ReadScheme(*skin, iniFile, m_startPalette, look)) return false;

    // Set once on the way from the start-up style; going from skin to skin finds m_fusion true and
    // leaves the style alone.
    if (!m_fusion && m_startStyle.compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStringLiteral("Fusion"));
    m_fusion = true;
    QApplication::setPalette(look.palette);
    // Starts from the start-up font, so a scheme without a size does not inherit the last skin's.
    QFont font = m_startFont;
    if (look.fontSize > 0) font.setPointSizeF(look.fontSize);
    QApplication::setFont(font);
    m_skinSheet = look.styleSheet;
    ApplyStyleSheet();

    // Only after the new sheet is in place, since the old one may still name images in the old
    // mount.
    CMountedSkin::ReleaseMount(g_keptMount);
    g_keptMount = skin->Keep();
    m_path = path;
    // The name as spelled in the skin, which can differ in case from the one passed in.
    m_ini = QFileInfo(iniFile).fileName();
    return true;
}

void CSkinManager::Unload()
{
    if (!qApp) return;
    CaptureStartUpLook();
    // The start style is put back only if Fusion replaced it and its name is known.
    if (m_fusion && !m_startStyle.isEmpty() && m_startStyle.compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(m_startStyle);
    m_fusion = false;
    QApplication::setPalette(m_startPalette);
    QApplication::setFont(m_startFont);
    m_skinSheet.clear();
    // Drops the skin's rules before the mount that holds their images is released below.
    ApplyStyleSheet();
    CMountedSkin::ReleaseMount(g_keptMount);
    g_keptMount = {};
    m_path.clear();
    m_ini.clear();
}

void CSkinManager::SetPaintTheme(int theme)
{
    if (!qApp) return;
    CaptureStartUpLook();
    // An unchanged theme skips the costly repolish. Load and Unload call ApplyStyleSheet
    // themselves, so palette changes do not depend on this path.
    if (theme == m_paintTheme) return;
    m_paintTheme = theme;
    ApplyStyleSheet();
}
