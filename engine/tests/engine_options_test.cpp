/*
 * Checks, through a table of paths, that the options file sits beside the engine, with .ini
 * replacing the name's extension or added when there is none.
 */
#include <gtest/gtest.h>

#include "engine_options.h"

TEST(EngineOptionsFile, NameFollowsTheEnginePath)
{
    struct Case {
        const char* engine;
        const char* options;
    };
    // A leading dot counts as an extension, a backslash also ends a folder, and an empty path
    // stays empty.
    const Case cases[] = {
        {"/opt/kov/nimbalt.exe", "/opt/kov/nimbalt.ini"},
        {"/opt/kov/nimbalt", "/opt/kov/nimbalt.ini"},
        {"/opt/v1.2/nimbalt", "/opt/v1.2/nimbalt.ini"},       // dot in a folder only
        {"/opt/v1.2/eng.v3.bin", "/opt/v1.2/eng.v3.ini"},     // last dot of the name
        {"nimbalt", "nimbalt.ini"},
        {"nimbalt.exe", "nimbalt.ini"},
        {"./nimbalt", "./nimbalt.ini"},
        {"/opt/kov/.hidden", "/opt/kov/.ini"},
        {"/opt/kov/engine.", "/opt/kov/engine.ini"},
        {"C:\\eng.d\\xq", "C:\\eng.d\\xq.ini"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineOptionsFilePath(c.engine), c.options) << c.engine;
}
