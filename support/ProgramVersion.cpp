/*
 * Supplies the name and the build's version numbers from build-time macros, and joins them with
 * std::to_string into the --version line.
 */
#include "ProgramVersion.h"

namespace korvalin {

const char* programName() {
    return "Korvalin";
}

VersionNumbers programVersion() {
    return {KORVALIN_VERSION_MAJOR, KORVALIN_VERSION_MINOR, KORVALIN_VERSION_PATCH};
}

std::string versionLine() {
    const VersionNumbers version = programVersion();
    return std::string(programName()) + ' ' + std::to_string(version.major) + '.' +
           std::to_string(version.minor) + '.' + std::to_string(version.revision) + '\n';
}

} // namespace korvalin
