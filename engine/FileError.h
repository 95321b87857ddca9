#pragma once

#include <string>
#include <string_view>

namespace korvalin {

// A failure with one file: a German description and a number, shown as
// "description [number]" in the run's log line and prompt.
struct FileError {
    std::string description; // UTF-8
    int number = 0;

    std::string text() const { return description + " [" + std::to_string(number) + "]"; }
};

// The German description of a system error number (errno), or a German fallback for the
// numbers a user is unlikely to meet. Never the C library's English text.
std::string systemErrorText(int number);

// "what: <German description>" with the error number, e.g. for
// what = "Die Datei lässt sich nicht öffnen".
FileError systemError(std::string_view what, int number);

// Running out of memory with one file.
FileError outOfMemory();

} // namespace korvalin
