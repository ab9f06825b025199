// What a test changes in its own process, put back however the test ends (a
// failed assertion returns early; destructors still run): environment
// variables, the working folder, a file-size limit.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Environment variables set or removed for as long as the object lives: each
// one's old value, or its absence, comes back.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const char* name, const std::string& value) { Set(name, value); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

    void Set(const char* name, const std::string& value)
    {
        Save(name);
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name)
    {
        Save(name);
        unsetenv(name);
    }

private:
    // The value before the first change of name.
    void Save(const char* name)
    {
        for (const auto& s : m_saved)
            if (s.first == name) return;
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// The working folder changed to folder for as long as the object lives.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const char* folder)
    {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here)) m_old = here;
        m_changed = !m_old.empty() && chdir(folder) == 0;
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;
    ~ScopedWorkingFolder() { Restore(); }

    bool Changed() const { return m_changed; }
    // Back to the old folder now; true when it is.
    bool Restore()
    {
        if (m_changed) m_changed = chdir(m_old.c_str()) != 0;
        return !m_changed;
    }

private:
    std::string m_old;
    bool m_changed = false;
};

// Files may grow to no more than bytes (RLIMIT_FSIZE: a full disk, which
// binds root too) for as long as the object lives, or until Restore();
// SIGXFSZ is ignored meanwhile, so a write past the limit fails with EFBIG.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        if (getrlimit(RLIMIT_FSIZE, &m_old) != 0) return;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        small.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &small) == 0;
        m_active = true;
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    ~ScopedFileSizeLimit() { Restore(); }

    bool Set() const { return m_set; }
    void Restore()
    {
        if (!m_active) return;
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
        m_active = m_set = false;
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = SIG_DFL;
    bool m_set = false, m_active = false;
};
