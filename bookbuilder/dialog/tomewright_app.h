// CTomewrightApp: start-up of the book builder. Move texts use the GBK
// glyphs, game headers start with every name empty and today's date, the
// settings live in Tomewright.INI in the program folder, and the dialog runs
// modally; the program ends when it closes.
#pragma once

#include "profile.h"

class CTomewrightApp {
public:
    CTomewrightApp();
    // Runs the dialog; a QApplication must exist. Returns the exit code.
    int InitInstance();
    // Qt's own texts (buttons, the folder browser) in Simplified Chinese,
    // as the builder's own texts are.
    static void UseBuilderLanguage();
    CProfile& Profile() { return m_profile; }

private:
    CProfile m_profile;
};
