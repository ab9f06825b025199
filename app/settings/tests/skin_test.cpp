// Skins: the Themes.ini reader, the skin listing, the skin manager and the
// paint theme rule, over the skins of the build's Styles folder and a few
// broken ones; the check of a skin file before it is mounted, against what
// Qt itself reads from every skin in each format this Qt's rcc writes, and
// damaged skins that would crash Qt.
#include "app_test_support.h"
#include "resource_file.h"
#include "settings_test_support.h"
#include "skin_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QResource>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace fs = std::filesystem;

namespace {

using settingstest::DamagedSkins;
using settingstest::FolderFiles;

std::string FileBytes(const fs::path& path) { return settingstest::ReadAll(path.string()); }

// The trailing slash lets the tests append a file name directly; WhatCannotBeLoadedChangesNothing
// also passes the bare value, as a folder that is no skin.
const QString kStyles = QStringLiteral(KOV_BIN_DIR "/Styles/");

// One expected scheme, compared field by field with the iniName, colorScheme and size of a
// SkinSchemeRecord.
struct Rec {
    const char* ini;
    const char* colour;
    const char* size;
};

// The cases pin down when a section closes and what completes it. In section D the record is done
// once ColorSchemes=a and Sizes=b have been seen, so the later c and d change nothing. In the
// short header case, [file] ends section E before its size comes, while [fileX] still opens a
// section whose name is empty, hence the record name ".ini".
TEST(SkinTest, ThemesIniGivesOneRecordPerCompleteSection)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<Rec> want;
    } cases[] = {
        {"CR LF lines lose their CR",
         "[file.NormalBlue]\r\nColorSchemes=Blue\r\nSizes=Normal\r\n",
         {{"NormalBlue.ini", "Blue", "Normal"}}},
        {"comments, blank lines and leading blanks",
         "; a comment\n\n   [File.A]\n\t ; indented comment\n   ColorSchemes=   Red\n  sizes=Big\n",
         {{"A.ini", "Red", "Big"}}},
        {"one colour in two sizes",
         "[file.NormalBlue]\nColorSchemes=Blue\nSizes=Normal\n[file.LargeBlue]\nSizes=Large Fonts\nColorSchemes=Blue\n",
         {{"NormalBlue.ini", "Blue", "Normal"}, {"LargeBlue.ini", "Blue", "Large Fonts"}}},
        {"a section lacking a key gives nothing",
         "[file.A]\nColorSchemes=Red\n[file.B]\nSizes=Normal\n[file.C]\nColorSchemes=Green\nSizes=Small\n",
         {{"C.ini", "Green", "Small"}}},
        {"keys outside a file section and after the record are ignored",
         "ColorSchemes=X\nSizes=Y\n[Other]\nColorSchemes=X\nSizes=Y\n[file.D]\nColorSchemes=a\nSizes=b\nColorSchemes=c\nSizes=d\n",
         {{"D.ini", "a", "b"}}},
        {"a short header is any other header",
         "[file.E]\nColorSchemes=Red\n[file]\nSizes=Normal\n[fileX]\nColorSchemes=Blue\nSizes=Big\n",
         {{".ini", "Blue", "Big"}}},
        {"the shortest header ends a section",
         "[file.F]\nColorSchemes=Red\n[file\nSizes=Normal\n",
         {}},
        {"'=' in the first place and empty values do not count",
         "[file.G]\n=ColorSchemes\nColorSchemes=\nSizes=Normal\nColorSchemes= Teal\n",
         {{"G.ini", "Teal", "Normal"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SkinSchemeRecord> got = ParseThemesIni(QString::fromUtf8(c.text));
        // The loop indexes want by the position in got, so unequal lengths must end the test here,
        // or a longer got would read past the end of want.
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].iniName, QString::fromUtf8(c.want[i].ini));
            EXPECT_EQ(got[i].colorScheme, QString::fromUtf8(c.want[i].colour));
            EXPECT_EQ(got[i].size, QString::fromUtf8(c.want[i].size));
        }
    }
}

TEST(SkinTest, ThemesIniGivesAtMost256Records)
{
    QString text;
    // A single arg call fills both %1 markers, so section S7 has colour C7. The 300 complete
    // sections run from S0 to S299; with the limit at 256 the last one kept is S255.
    for (int i = 0; i < 300; ++i) text += QStringLiteral("[file.S%1]\nColorSchemes=C%1\nSizes=Normal\n").arg(i);
    const std::vector<SkinSchemeRecord> got = ParseThemesIni(text);
    ASSERT_EQ(got.size(), 256u);
    EXPECT_EQ(got.back().iniName, "S255.ini");
}

// The rule has two conditions: the index is 2, and the path holds "Office2007" somewhere after its
// first character. An index other than 2 comes back as it went in, even 7, for which there need
// not be a theme.
TEST(SkinTest, PaintThemeTwoBecomesFiveOnlyWithAnOffice2007Skin)
{
    struct Case {
        int index;
        const char* path;
        int want;
    } cases[] = {
        {2, "/x/Styles/Office2007.cjstyles", 5},
        {2, "/x/Styles/my-Office2007-blue.msstyles", 5},
        {2, "/x/Styles/WinXP.Royale.cjstyles", 2},
        {2, "", 2},
        {2, "Office2007.cjstyles", 2},  // at the very start: not after the first character
        {2, "/x/Styles/office2007.cjstyles", 2},  // the name is matched with its case
        {0, "/x/Styles/Office2007.cjstyles", 0},
        {3, "/x/Styles/Office2007.cjstyles", 3},
        {7, "", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(PaintThemeFor(c.index, QString::fromUtf8(c.path)), c.want) << c.index << " " << c.path;
    // Theme 5 needs a sheet because the rule above can turn 2 into it. For 4 and for numbers
    // outside the range the sheet is empty, which is what lets SetPaintTheme(-1) clear the theme
    // in the fixture's TearDown.
    for (int theme : {0, 1, 2, 3, 5}) EXPECT_FALSE(PaintThemeStyleSheet(theme).isEmpty()) << theme;
    for (int theme : {-1, 4, 6, 99}) EXPECT_TRUE(PaintThemeStyleSheet(theme).isEmpty()) << theme;
}

TEST(SkinTest, TheProgramsStylesFolderHoldsTheFourFixedSkins)
{
    apptest::TestApp();
    const std::vector<SkinFileEntry> skins = FindSkins(kStyles);
    ASSERT_EQ(skins.size(), 4u);
    QStringList files;
    for (const SkinFileEntry& s : skins) {
        files << fs::path(s.path.toStdString()).filename().string().c_str();
        EXPECT_FALSE(s.displayName.isEmpty());
    }
    // The order matters as well as the names: the checks below take index 0 as Office 2007, 1 as
    // Vista, 2 as Luna and 3 as Royale.
    EXPECT_EQ(files, (QStringList{"Office2007.cjstyles", "Vista.cjstyles", "WinXP.Luna.cjstyles", "WinXP.Royale.cjstyles"}));
    // Office 2007 has two colour schemes, Luna one scheme in two sizes.
    EXPECT_EQ(skins[0].records.size(), 2u);
    EXPECT_NE(skins[0].records[0].colorScheme, skins[0].records[1].colorScheme);
    ASSERT_EQ(skins[2].records.size(), 2u);
    EXPECT_EQ(skins[2].records[0].colorScheme, skins[2].records[1].colorScheme);
    // The normal size must come first, since Load with an empty scheme name takes the first
    // record.
    EXPECT_EQ(skins[2].records[0].iniName, "NormalBlue.ini");
    EXPECT_EQ(skins[3].records[0].iniName, "NormalRoyale.ini");
    EXPECT_EQ(skins[1].records[0].iniName, "NormalBlack2.ini");
}

// Two real skins are mixed with entries that each fail for a different reason: wrong place,
// missing text, no complete scheme, wrong contents, wrong suffix, or a folder instead of a file.
// Just the two may be listed.
TEST(SkinTest, ListingSkipsWhatIsNoSkin)
{
    apptest::TestApp();
    const fs::path dir = fs::path(KOV_TEST_DIR) / "skin_listing";
    // Clears what an interrupted run left behind; copy_file throws when its target already exists.
    fs::remove_all(dir);
    fs::create_directories(dir / "Sub");
    const fs::path styles = fs::path(KOV_BIN_DIR) / "Styles";
    const fs::path fixtures = fs::path(KOV_TEST_DIR) / "skin_fixtures";
    fs::copy_file(styles / "WinXP.Luna.cjstyles", dir / "Luna.cjstyles");
    fs::copy_file(styles / "Vista.cjstyles", dir / "Dark.MSSTYLES");             // either suffix, any case
    fs::copy_file(styles / "WinXP.Royale.cjstyles", dir / "Sub" / "Deep.cjstyles");  // subfolders are not searched
    fs::copy_file(fixtures / "NoName.cjstyles", dir / "NoName.cjstyles");      // no 5000.txt
    fs::copy_file(fixtures / "NoRecord.cjstyles", dir / "NoRecord.cjstyles");  // no complete scheme
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before FindSkins reads it.
    std::ofstream(dir / "Fake.cjstyles") << "[file.X]\nColorSchemes=a\nSizes=b\n";  // not a resource file
    std::ofstream(dir / "readme.txt") << "skins";
    fs::copy_file(styles / "Office2007.cjstyles", dir / "Office2007.cjstyles.bak");
    // The suffix fits, but this is a directory.
    fs::create_directories(dir / "Folder.cjstyles");

    const std::vector<SkinFileEntry> skins = FindSkins(QString::fromStdString(dir.string()));
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_EQ(skins[0].path.toStdString(), (dir / "Dark.MSSTYLES").string());
    // The display name comes from inside the skin: the file is called Dark here and still shows as
    // Vista.
    EXPECT_EQ(skins[0].displayName, "Vista");
    EXPECT_EQ(skins[1].path.toStdString(), (dir / "Luna.cjstyles").string());
    EXPECT_EQ(skins[1].displayName, "Luna");

    EXPECT_TRUE(FindSkins(QString::fromStdString((dir / "missing").string())).empty());
    fs::remove_all(dir);
}

// The skin manager is shared by the whole test program and changes the application's palette, font
// and style sheet. The fixture therefore notes the look before a test loads anything and takes
// skin and paint theme off again afterwards, so that no test starts from another's look.
class SkinManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::TestApp();
        m_startPalette = QApplication::palette();
        m_startFont = QApplication::font();
    }
    void TearDown() override
    {
        // Both calls are needed: Unload leaves the paint theme's sheet in place, and -1, having no
        // sheet, removes that.
        SkinManager().Unload();
        SkinManager().SetPaintTheme(-1);
    }
    static QColor Window() { return QApplication::palette().color(QPalette::Active, QPalette::Window); }

    QPalette m_startPalette;
    QFont m_startFont;
};

TEST_F(SkinManagerTest, LoadsASchemeByItsIniNameWithoutCaseAndUnloadsToTheStartUpLook)
{
    CSkinManager& skins = SkinManager();
    ASSERT_TRUE(skins.Load(kStyles + "Vista.cjstyles", "NORMALBLACK2.INI"));
    EXPECT_TRUE(skins.IsLoaded());
    // The name is reported as the skin spells it, not as the caller typed it.
    EXPECT_EQ(skins.LoadedIni(), "NormalBlack2.ini");
    // qGray runs from 0 to 255, so below 80 here and above 200 for Royale further down tell a dark
    // window from a light one without fixing exact colours.
    EXPECT_LT(qGray(Window().rgb()), 80) << "the dark skin";
    EXPECT_TRUE(qApp->styleSheet().contains("QHeaderView::section")) << "the skin's own sheet";

    // The paint theme joins the skin's sheet and outlives a change of skin.
    skins.SetPaintTheme(2);
    EXPECT_TRUE(qApp->styleSheet().startsWith(PaintThemeStyleSheet(2)));
    ASSERT_TRUE(skins.Load(kStyles + "WinXP.Royale.cjstyles", ""));  // the first scheme
    EXPECT_EQ(skins.LoadedIni(), "NormalRoyale.ini");
    EXPECT_GT(qGray(Window().rgb()), 200);
    // Equality, not startsWith: nothing of the Vista sheet may remain after the change of skin.
    EXPECT_EQ(qApp->styleSheet(), PaintThemeStyleSheet(2));

    skins.Unload();
    EXPECT_FALSE(skins.IsLoaded());
    EXPECT_EQ(Window(), m_startPalette.color(QPalette::Active, QPalette::Window));
    EXPECT_EQ(QApplication::font().toString().toStdString(), m_startFont.toString().toStdString());
    EXPECT_EQ(qApp->styleSheet(), PaintThemeStyleSheet(2));
    skins.SetPaintTheme(4);  // no such theme: the plain look
    EXPECT_EQ(qApp->styleSheet(), QString());
}

TEST_F(SkinManagerTest, TheLargeSizeBringsItsFont)
{
    ASSERT_TRUE(SkinManager().Load(kStyles + "WinXP.Luna.cjstyles", "LargeBlue.ini"));
    EXPECT_EQ(QApplication::font().pointSizeF(), 12.0);
    // Loaded straight over the large scheme, without Unload between them: the normal size has to
    // bring back the start-up font rather than keep the 12 points.
    ASSERT_TRUE(SkinManager().Load(kStyles + "WinXP.Luna.cjstyles", "NormalBlue.INI"));
    EXPECT_EQ(QApplication::font(), m_startFont);
}

TEST_F(SkinManagerTest, WhatCannotBeLoadedChangesNothing)
{
    // A skin unlike the start-up look is loaded first, so that a failed Load which reset or half
    // applied something would show in the scheme name or the window colour.
    ASSERT_TRUE(SkinManager().Load(kStyles + "Vista.cjstyles", "NormalBlack2.ini"));
    const QColor dark = Window();
    const fs::path fake = fs::path(KOV_TEST_DIR) / "fake_skin.cjstyles";
    std::ofstream(fake) << "not a resource file";
    struct Case {
        QString path, ini;
    } cases[] = {
        {kStyles + "Missing.cjstyles", "NormalBlue.ini"},
        {QString::fromStdString(fake.string()), "NormalBlue.ini"},
        {kStyles + "WinXP.Luna.cjstyles", "NormalRoyale.ini"},  // a scheme of another skin
        {kStyles, "NormalBlue.ini"},                             // a folder
        {QString(), QString()},
        {QStringLiteral(KOV_TEST_DIR "/skin_fixtures/NoRecord.cjstyles"), QString()},  // no first scheme
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(SkinManager().Load(c.path, c.ini)) << c.path.toStdString();
        EXPECT_EQ(SkinManager().LoadedIni(), "NormalBlack2.ini");
        EXPECT_EQ(Window(), dark);
    }
    fs::remove(fake);
}

// What Qt reads from a resource file's bytes once mounted: every file it
// lists and can open, by path under the root. Only for bytes the check has
// let through: anything else may crash Qt.
std::multimap<std::string, std::string> QtReads(const std::string& bytes, int* unopened = nullptr)
{
    // Every mount gets a root of its own, such as /skintest/1 and then /skintest/2, so files of
    // different mounts cannot mix.
    static int serial = 0;
    const QString root = QStringLiteral("/skintest/%1").arg(++serial);
    // Qt does not copy the data, so bytes must stay alive and unchanged until the
    // unregisterResource call below.
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    std::multimap<std::string, std::string> files;
    if (!QResource::registerResource(data, root)) return files;
    // Without QDir::Hidden, files whose names start with a dot would be left out of the
    // comparison.
    QDirIterator it(QLatin1Char(':') + root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            // A file that is listed but does not open is missing from the result; the counter lets
            // the caller notice it.
            if (unopened) ++*unopened;
            continue;
        }
        // Cuts the colon and the root: with the root /skintest/1, 11 characters long, mid(12)
        // turns ":/skintest/1/Themes.ini" into "/Themes.ini", the form in which CheckReads gives
        // its paths.
        files.emplace(path.mid(root.size() + 1).toStdString(), f.readAll().toStdString());
    }
    // Must name the same data and root as the registration, or the mount would stay behind
    // pointing at bytes the caller may free.
    QResource::unregisterResource(data, root);
    return files;
}

// Puts the check's entries into the same kind of map as QtReads, so that the two can be compared
// directly. A multimap keeps entries that share a path, which a plain map would drop.
std::multimap<std::string, std::string> CheckReads(const std::string& bytes, bool* ok)
{
    std::vector<ResourceFileEntry> entries;
    std::string why;
    *ok = CheckResourceFile(bytes, &entries, &why);
    std::multimap<std::string, std::string> files;
    for (ResourceFileEntry& e : entries) files.emplace(std::move(e.path), std::move(e.data));
    return files;
}

TEST(SkinFileCheck, EverySkinInEveryFormatOfThisQtPassesAndReadsAsQtReadsIt)
{
    apptest::TestApp();
    const std::vector<fs::path> built = FolderFiles(fs::path(KOV_BIN_DIR) / "Styles");
    const std::vector<fs::path> formats = FolderFiles(fs::path(KOV_TEST_DIR) / "skin_formats");
    ASSERT_EQ(built.size(), 4u);
    // Seven formats of each of the four skins, and the one nested file: 29 in all.
    ASSERT_EQ(formats.size(), 4u * 7 + 1);
    std::vector<fs::path> all = built;
    all.insert(all.end(), formats.begin(), formats.end());
    for (const fs::path& p : all) {
        SCOPED_TRACE(p.filename().string());
        const std::string bytes = FileBytes(p);
        bool ok = false;
        const auto checked = CheckReads(bytes, &ok);
        // Has to stop the test before QtReads, which may be given only bytes that passed the
        // check.
        ASSERT_TRUE(ok);
        int unopened = 0;
        EXPECT_EQ(checked, QtReads(bytes, &unopened));
        EXPECT_EQ(unopened, 0);
        EXPECT_EQ(checked.count("/Themes.ini"), 1u);
    }
    // Compressed or not, the same texts.
    bool ok = false;
    EXPECT_EQ(CheckReads(FileBytes(fs::path(KOV_TEST_DIR) / "skin_formats" / "Vista-v3-zstd.cjstyles"), &ok),
              CheckReads(FileBytes(fs::path(KOV_BIN_DIR) / "Styles" / "Vista.cjstyles"), &ok));
    const auto nested = CheckReads(FileBytes(fs::path(KOV_TEST_DIR) / "skin_formats" / "Nested-v3-zstd.cjstyles"), &ok);
    EXPECT_EQ(nested.count("/more/files/img/deep/two.txt"), 1u);
}

// Random changes of a few bytes of each real skin: what the check lets
// through Qt reads exactly as the check read it, so Qt never reads past what
// was checked.
TEST(SkinFileCheck, ChangedBytesOfRealSkinsAreRefusedOrReadAsChecked)
{
    apptest::TestApp();
    // The fixed seed, the name order of FolderFiles and the plain modulo instead of a library
    // distribution give the same changes on every run, so a failure can be repeated from its file
    // name and change number.
    std::mt19937 rng(29);
    int refused = 0, passed = 0;
    for (const fs::path& p : FolderFiles(fs::path(KOV_BIN_DIR) / "Styles")) {
        const std::string real = FileBytes(p);
        for (int i = 0; i < 400; ++i) {
            std::string bytes = real;
            const int changes = 1 + static_cast<int>(rng() % 4);
            // The right side of an assignment is evaluated first, so the new value is drawn before
            // the position. Splitting the line the other way round would give a different series
            // of changes.
            for (int k = 0; k < changes; ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
            bool ok = false;
            const auto checked = CheckReads(bytes, &ok);
            if (!ok) {
                ++refused;
                continue;
            }
            ++passed;
            // The comparison goes one way: whatever Qt reads must be among the checked entries of
            // that path, but Qt may show fewer files than the check listed.
            for (const auto& [path, data] : QtReads(bytes)) {
                auto [from, to] = checked.equal_range(path);
                // The init capture gives data an ordinary name, because a lambda cannot capture a
                // structured binding before C++20.
                EXPECT_TRUE(std::any_of(from, to, [&want = data](const auto& e) { return e.second == want; }))
                    << p.filename() << " change " << i << ": " << path;
            }
        }
    }
    // Guards against an empty result: a check that refused everything, or let everything through,
    // would pass the loop above. The two counts add up to 400 tries per skin.
    EXPECT_GT(refused, 100);
    EXPECT_GT(passed, 100);
}

TEST(SkinFileCheck, DamagedSkinsAreNotListedNorLoaded)
{
    apptest::TestApp();
    const fs::path dir = fs::path(KOV_TEST_DIR) / "skin_damaged";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // One sound skin beside the damaged ones shows that they are skipped without ending the
    // listing.
    fs::copy_file(fs::path(KOV_BIN_DIR) / "Styles" / "Vista.cjstyles", dir / "Vista.cjstyles");
    for (const auto& [name, bytes] : DamagedSkins()) {
        EXPECT_FALSE(CheckResourceFile(bytes)) << name;
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    const std::vector<SkinFileEntry> skins = FindSkins(QString::fromStdString(dir.string()));
    ASSERT_EQ(skins.size(), 1u);
    EXPECT_EQ(skins[0].displayName, "Vista");

    // Loaded first so that the refused loads below have a scheme they must leave in place.
    ASSERT_TRUE(SkinManager().Load(QString::fromStdString((dir / "Vista.cjstyles").string()), "NormalBlack2.ini"));
    for (const auto& [name, bytes] : DamagedSkins()) {
        EXPECT_FALSE(SkinManager().Load(QString::fromStdString((dir / name).string()), "NormalBlue.ini")) << name;
        EXPECT_FALSE(ReadSkinTexts(QString::fromStdString((dir / name).string()), nullptr, nullptr)) << name;
        EXPECT_EQ(SkinManager().LoadedIni(), "NormalBlack2.ini");
    }
    // This test has no fixture to clean up after it, so without this call later tests would take
    // the dark skin for the start-up look.
    SkinManager().Unload();
    fs::remove_all(dir);
}

}  // namespace

// The text colour is fixed and the ground gives way: a pair below a contrast of 4.5 gets a new
// ground that reaches it, and a pair that already reaches it comes back untouched.
TEST(SkinTest, ReadablePaletteMovesOnlyTheGroundsTooCloseToTheirText)
{
    struct Case {
        QPalette::ColorRole text, ground;
        QColor textColour, groundColour;
        bool changed;
    } cases[] = {
        {QPalette::HighlightedText, QPalette::Highlight, QColor("#ffffff"), QColor("#308cc6"), true},  // white on mid blue
        {QPalette::Text, QPalette::Base, QColor("#e6e6e6"), QColor("#c0c0c0"), true},                  // light on light grey
        {QPalette::WindowText, QPalette::Window, QColor("#15428b"), QColor("#6f8fbd"), true},          // dark blue on blue
        {QPalette::ButtonText, QPalette::Button, QColor("#777777"), QColor("#777777"), true},          // no difference at all
        {QPalette::Text, QPalette::Base, QColor("#000000"), QColor("#ffffff"), false},
        {QPalette::HighlightedText, QPalette::Highlight, QColor("#ffffff"), QColor("#3478c6"), false},  // 4.5:1 already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textColour.name().toStdString() + " on " + c.groundColour.name().toStdString());
        // These two arguments are the button and window colours, not text and ground; Qt derives
        // the other roles from them.
        QPalette p(Qt::black, Qt::white);
        p.setColor(c.text, c.textColour);
        p.setColor(c.ground, c.groundColour);
        const QPalette readable = ReadablePalette(p);
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(readable.color(g, c.text), c.textColour);
            EXPECT_GE(ContrastRatio(readable.color(g, c.text), readable.color(g, c.ground)), 4.5);
            EXPECT_EQ(readable.color(g, c.ground) != c.groundColour, c.changed);
        }
        // Window must not move along with another pair's ground; where it is itself the ground
        // under test, the loop above has already judged it.
        if (c.ground != QPalette::Window) {
            EXPECT_EQ(readable.color(QPalette::Window), p.color(QPalette::Window));
        }
    }
}
