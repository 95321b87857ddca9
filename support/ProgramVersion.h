// The program's name and version, free of Qt, so that korvalin-replace, which starts without
// loading Qt, answers --version as the window's program does.
#pragma once

#include <string>

namespace korvalin {

struct VersionNumbers {
    int major;
    int minor;
    int revision;
};

// The program's name: "Korvalin".
const char* programName();
// The version the build was made as.
VersionNumbers programVersion();
// What every program of the package prints for --version: the name, the full version and a line
// break, as in "Korvalin 4.5.12\n".
std::string versionLine();

} // namespace korvalin
