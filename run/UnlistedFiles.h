#pragma once

#include "ListedFile.h"

#include <QString>

#include <functional>

namespace korvalin {

// Why a file below the dropped paths is not among the files a run takes.
enum class UnlistedReason {
    Extension,    // its name does not end with an extension of the options file
    Hidden,       // its name begins with "."
    VtiFolder,    // it lies below a "_vti_" folder
    InvalidName,  // its name, or a folder's on its way, is not valid UTF-8
    Unchecked,    // it is listed, but its entry is not checked
    NotRegular,   // a device, FIFO or socket, which is never read
    NewSinceFill, // it came after the list was filled
};

// A file that a run would not reach.
struct UnlistedFile {
    // `path` for the eye (a name that is not UTF-8 shows stand-ins); `nativePath` as the file
    // system holds it.
    ListedFile file;
    UnlistedReason reason = UnlistedReason::Extension;
    QString extension; // of an Extension file's name: lower case, with its dot; empty without one
};

// The files a run would not reach: the unchecked entries, and the files below the paths dropped
// onto the list that the list does not hold. A preview walks them on a thread of its own, so
// whatever it needs of the list and the options is taken when it is made.
class UnlistedFiles {
public:
    virtual ~UnlistedFiles() = default;
    // Hands each of them once to `found`; `goOn` is asked after every folder listing. Either
    // returning false stops the walk; then it returns false.
    virtual bool walk(const std::function<bool(const UnlistedFile&)>& found,
                      const std::function<bool()>& goOn) = 0;
};

} // namespace korvalin
