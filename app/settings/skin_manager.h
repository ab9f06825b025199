// Skins and paint themes of the main program.
//
// A skin file is a Qt binary resource file (rcc --binary) that holds
//   "Themes.ini"   [file.<Scheme>] sections naming each scheme's
//                  ColorSchemes= and Sizes= texts
//   "5000.txt"     the skin's display name (UTF-8, first line)
//   "<Scheme>.ini" one per scheme: [Palette] colours by role name
//                  (Window=#ece9d8, ...), and optionally [Skin] FontSize=
//                  (points) and StyleSheet= (a style-sheet file in the skin)
// It is read once, checked whole (CheckResourceFile: a damaged skin would
// crash Qt) and those bytes mounted with QResource::registerResource, never
// unpacked. A file that fails the check is neither listed nor loaded.
//
// The paint theme is a fixed style sheet for the bars, the dock titles and
// the status bar, chosen by number (0, 1, 2, 3, 5; any other: the plain look).
// Its colours come from the palette, so a skin colours the bars too.
//
//   SkinManager().Load(path, "NormalBlue.INI");   // Fusion, palette, font, sheets
//   SkinManager().SetPaintTheme(PaintThemeFor(2, SkinManager().LoadedPath()));
//   SkinManager().Unload();                       // the start-up look again
#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

#include <vector>

struct SkinSchemeRecord {
    QString iniName;      // "<Scheme>.ini"
    QString colorScheme;  // the ColorSchemes= text
    QString size;         // the Sizes= text
};

struct SkinFileEntry {
    QString path;
    QString displayName;
    std::vector<SkinSchemeRecord> records;
};

// The scheme records of a Themes.ini text, at most one per [file.X] section
// (one that gives both a colour scheme and a size), in file order; at most 256.
std::vector<SkinSchemeRecord> ParseThemesIni(const QString& text);

// Reads "Themes.ini" and the display name (first line of "5000.txt", at
// most 255 characters) out of a skin file; false when the file is not a
// resource file or lacks either.
bool ReadSkinTexts(const QString& path, QString* themesIni, QString* displayName);

// The skins of a folder (not its subfolders): files named "*.cjstyles" or
// "*.msstyles" in any case that read as skins and give at least one record,
// in name order; at most 256.
std::vector<SkinFileEntry> FindSkins(const QString& folder);

// The paint theme of a look index: the index itself, except that 2 becomes
// 5 while the loaded skin's path holds "Office2007" after its first character.
int PaintThemeFor(int lookIndex, const QString& loadedSkinPath);
// The style sheet of a paint theme; "" for the plain look.
QString PaintThemeStyleSheet(int theme);

// The palette with each text colour at least 4.5:1 (WCAG contrast) against
// the ground it is drawn on (window, base, button, selection, tool tip): a
// ground that is too close to its text is moved away from it, darker under
// light text and lighter under dark text; the other colours stay.
QPalette ReadablePalette(QPalette palette);
// The WCAG contrast ratio of two colours, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

class CSkinManager {
public:
    // Loads a skin file with one of its schemes (the INI name matched without
    // case; empty: the first scheme). A missing file, a file that is not a
    // skin or a scheme it does not hold changes nothing and returns false.
    bool Load(const QString& path, const QString& iniName);
    // No skin: the program's start-up style, palette and font again; the
    // paint theme stays.
    void Unload();
    void SetPaintTheme(int theme);

    bool IsLoaded() const { return !m_path.isEmpty(); }
    const QString& LoadedPath() const { return m_path; }
    const QString& LoadedIni() const { return m_ini; }
    int PaintTheme() const { return m_paintTheme; }

private:
    void CaptureStartUpLook();
    void ApplyStyleSheet();

    bool m_captured = false;
    bool m_fusion = false;  // the Fusion style was set for a skin
    QString m_startStyle;
    QPalette m_startPalette;
    QFont m_startFont;
    QString m_startSheet;

    QString m_path, m_ini, m_mountedFile, m_skinSheet;
    int m_paintTheme = -1;
};

// The one skin manager of the program.
CSkinManager& SkinManager();
