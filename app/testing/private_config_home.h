// The test program's own folder for the settings libraries keep in the
// user's configuration folder (Qt's file dialogs write QtProject.conf
// there): a fresh folder under /tmp made XDG_CONFIG_HOME for the whole run,
// before the first test, and removed, the old value put back, after the
// last. Programs the tests start inherit it. Including this header is all a
// test program needs.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace testconfig {

class PrivateConfigHome : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) m_old = old;
        std::string folder = "/tmp/kov_config_XXXXXX";
        if (!mkdtemp(folder.data())) return;
        m_folder = folder;
        setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
    }

    void TearDown() override
    {
        if (m_folder.empty()) return;
        if (m_old) setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        m_folder.clear();
    }

private:
    std::optional<std::string> m_old;
    std::string m_folder;
};

// Registered once for the whole program, whichever of its files include this.
inline const bool kPrivateConfigHome = (::testing::AddGlobalTestEnvironment(new PrivateConfigHome), true);

} // namespace testconfig
