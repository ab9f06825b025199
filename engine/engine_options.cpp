#include "engine_options.h"

std::string EngineOptionsFilePath(const std::string& enginePath)
{
    if (enginePath.empty())
        return {};
    // Only a dot inside the last path component counts as an extension; a dot
    // in a folder name ("/opt/v1.2/nimbalt") must not cut the path there.
    const std::size_t slash = enginePath.find_last_of("/\\");
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = enginePath.find_last_of('.');
    if (dot != std::string::npos && dot >= nameStart)
        return enginePath.substr(0, dot + 1) + "ini";
    return enginePath + ".ini";
}
