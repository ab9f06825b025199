/*
 * Keeps one folder, guarded by a mutex, as the base for the program's file names, and holds small
 * path helpers. ProgramPath joins that folder and a name without adding a slash, so the stored
 * folder must end in one.
 */
#include "program_folder.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_folderLock;
std::string g_folder;

std::string ExecutableFolder()
{
    char buf[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "./";
    return path.substr(0, slash + 1);
}

} // namespace

const std::string& ProgramFolder()
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    // Empty means not determined yet, which is how SetProgramFolder("") brings back the
    // executable's folder.
    if (g_folder.empty()) g_folder = ExecutableFolder();
    return g_folder;
}

void SetProgramFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_folderLock);
    g_folder = ToSlashes(folder);
    if (!g_folder.empty() && g_folder.back() != '/') g_folder += '/';
}

std::string ProgramPath(const std::string& name) { return ProgramFolder() + ToSlashes(name); }

std::string ToSlashes(std::string path)
{
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string WithoutExeSuffix(std::string path)
{
    if (path.size() >= 4) {
        std::string tail = path.substr(path.size() - 4);
        for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (tail == ".exe") path.resize(path.size() - 4);
    }
    return path;
}

bool MakeDirectory(const std::string& path)
{
    if (path.empty()) return false;
    if (mkdir(path.c_str(), 0755) == 0) return true;
    struct stat st;
    // EEXIST may also mean a plain file, hence the directory test; stat accepts a link to a
    // folder.
    return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
