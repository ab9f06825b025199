// A fresh folder under /tmp holding a cache folder and a configuration
// folder, for a program a test starts with XDG_CACHE_HOME and
// XDG_CONFIG_HOME pointing into it (a window manager writes its log in the
// one and reads its settings from the other): the program then touches
// nothing of the user's. The folder goes with the object.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class PrivateXdgHomes {
public:
    PrivateXdgHomes()
    {
        std::string folder = "/tmp/kov_xdg_XXXXXX";
        if (!mkdtemp(folder.data())) return;
        m_folder = folder;
        std::error_code ec;
        const bool made = std::filesystem::create_directory(Cache(), ec) && std::filesystem::create_directory(Config(), ec);
        if (!made) Remove();
    }
    PrivateXdgHomes(const PrivateXdgHomes&) = delete;
    PrivateXdgHomes& operator=(const PrivateXdgHomes&) = delete;
    ~PrivateXdgHomes() { Remove(); }

    bool Ok() const { return !m_folder.empty(); }
    const std::string& Folder() const { return m_folder; }
    std::string Cache() const { return m_folder + "/cache"; }
    std::string Config() const { return m_folder + "/config"; }

private:
    void Remove()
    {
        if (m_folder.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        m_folder.clear();
    }

    std::string m_folder;
};
