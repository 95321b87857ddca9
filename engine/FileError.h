#pragma once

#include <string>

namespace korvalin {

// A failure with one file: a German description and a number, shown as
// "description [number]" in the run's log line and prompt.
struct FileError {
    std::string description; // UTF-8
    int number = 0;

    std::string text() const { return description + " [" + std::to_string(number) + "]"; }
};

} // namespace korvalin
