// CKovelmoraApp: start-up of the main program (program folder, log folder,
// profile, language), creation of the main window and its first state.
#pragma once

#include "res_strings.h"

#include <memory>
#include <string>

class CMainFrame;
class CKovelmoraDoc;
class QMenu;
class QWidget;

class CKovelmoraApp {
public:
    CKovelmoraApp();
    ~CKovelmoraApp();
    CKovelmoraApp(const CKovelmoraApp&) = delete;
    CKovelmoraApp& operator=(const CKovelmoraApp&) = delete;

    // Start-up; false ends the program. A QApplication must exist.
    bool InitInstance();
    int ExitInstance();

    // Chooses the language code page (936, 950 or 0) from the user's locale
    // and loads the language file; a file that does not load leaves
    // the built-in texts and code page 936.
    void LoadLanguageResources();
    void LoadLinkSchemes();
    int LanguageCodePage() const { return m_languageCodePage; }
    // "<program folder>velmora<code page>.xml".
    std::string GetLayoutFileName() const;

    void OnAppAbout();

    CMainFrame* MainWnd() const { return m_pMainWnd; }
    CKovelmoraDoc* Document() const { return m_doc.get(); }

    static CKovelmoraApp* Instance();
    // No message boxes (tests).
    static bool Quiet();
    static void SetQuiet(bool quiet);

private:
    int m_languageCodePage = 936;
    std::unique_ptr<CLanguageTable> m_language;
    std::unique_ptr<CKovelmoraDoc> m_doc;
    CMainFrame* m_pMainWnd = nullptr;
};

// Shows a context menu and posts the chosen command to owner. Each item's
// state comes from owner's own handler or update rule when it has one (an
// owner that is an ICommandTarget, e.g. a pane), else from the frame's;
// an item neither knows is disabled.
void TrackContextMenu(QMenu* menu, int x, int y, QWidget* owner);
