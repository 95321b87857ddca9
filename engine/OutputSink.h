#pragma once

#include "FileError.h"

#include <cerrno>
#include <string>
#include <string_view>

namespace korvalin {

// Receives a rule's output in order, a chunk at a time (a few hundred KB at most), so that
// no page is ever held twice in memory.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Takes the next chunk; false when it cannot. The rule stops at the first false and
    // makes failure() the file's error.
    virtual bool write(std::string_view bytes) = 0;
    // Why the last write failed.
    virtual FileError failure() const {
        return systemError("Die Ausgabe lässt sich nicht schreiben", EIO);
    }
};

} // namespace korvalin

namespace korvalin {

// Collects the output in a string; for tests and small texts.
class StringSink : public OutputSink {
public:
    bool write(std::string_view bytes) override {
        out.append(bytes);
        return true;
    }
    std::string out;
};

} // namespace korvalin
