// Shared pieces of the settings tests: files read whole, and input as a
// user gives it.
#pragma once

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace settingstest {

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A settings file's text without its CRs.
inline std::string ReadSettings(const std::string& path)
{
    std::string text = ReadAll(path);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Text typed over the whole of an edit.
inline void Type(QLineEdit* e, const QString& text)
{
    e->selectAll();
    e->insert(text);
}

// An item picked from a drop-down list.
inline void Pick(QComboBox* c, int index)
{
    c->setCurrentIndex(index);
    emit c->activated(index);
}

}  // namespace settingstest
