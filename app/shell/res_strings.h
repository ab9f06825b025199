// The string table of the main program. The built-in texts are Traditional
// Chinese; a language file (eng.lang, cht.lang in the program folder) loaded
// at start replaces them under the same ids, and also the menu texts (by
// command id) and the popup titles (by their place in the menu).
//
// Language file: UTF-8 text; "[STRINGS]", "[MENU]" and "[POPUP]" sections of
// "key=text" lines; "\t" and "\n" in a text stand for a tab and a line break;
// lines starting with ";" or "#" are comments. STRINGS and MENU keys are ids,
// a MENU key may also be "menu/id" for the text of a command in one menu
// (e.g. "172/57634"), found before the bare id; POPUP keys the menu id and
// the indexes of the popup, e.g. "128/1/0" for the
// first submenu of the second menu of menu 128; DIALOG keys the dialog id for
// its caption and "dialog/control" for a control's text, e.g. "100/1045".
#pragma once

#include <QString>

#include <map>
#include <string>

class CLanguageTable {
public:
    // Reads a language file; false when it cannot be read or holds no section.
    bool Load(const std::string& path);
    bool Empty() const { return m_strings.empty() && m_menu.empty() && m_popup.empty(); }
    const QString* String(int id) const;
    const QString* Menu(int id) const;
    // The text of command id in menu menuId ("menuId/id"), else null.
    const QString* Menu(int menuId, int id) const;
    const QString* Popup(const std::string& path) const;
    const QString* Dialog(const std::string& key) const;

private:
    std::map<int, QString> m_strings, m_menu;
    std::map<std::string, QString> m_popup, m_dialog, m_menuIn;
};

// The language table in force (null: the built-in texts). Set by start-up.
void SetLanguageTable(const CLanguageTable* table);
const CLanguageTable* LanguageTable();

// String id in the resources in force: the language file's text, else the
// built-in one, else "".
QString ResString(int id);
// The same with the built-in text given by the caller (for strings that
// belong to a part of the program that keeps its own texts).
QString ResString(int id, const char* builtInUtf8);
// The built-in text of a string id, whatever language file is in force.
QString BuiltInString(int id);
// A printf format from the string table, checked against the built-in text
// of the same id: format when its conversions are the built-in text's (the
// same kinds, d i f s, in the same order, no '*' or length modifiers), else
// the built-in text, so a language file can never mismatch the arguments.
std::string CheckedFormat(const QString& format, int id);
// Registers built-in texts (id, UTF-8), e.g. from a pane's own source file.
void RegisterBuiltInString(int id, const char* builtInUtf8);

// A menu item's text: the language file's for the command id (in menu
// menuId first when given), else builtIn.
QString MenuText(int commandId, const QString& builtIn, int menuId = 0);
// A popup's title by its place ("128/0"), else builtIn.
QString PopupText(const std::string& path, const QString& builtIn);
// A dialog's caption (controlId 0) or a control's text, else builtIn.
QString DialogText(int dialogId, int controlId, const char* builtInUtf8);
