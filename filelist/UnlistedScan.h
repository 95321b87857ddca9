#pragma once

#include "ExtensionFilter.h"
#include "run/UnlistedFiles.h"
#include "disk/FileIdentity.h"

#include <QString>

#include <string>
#include <vector>

namespace korvalin {

class FileListModel;

// The files a run would not reach, found as the fill would have found them: the dropped folders
// are walked again, and every file that is not on the list gets the reason the fill left it out.
// A file that passes every test of the fill but is not listed (under this path or another that
// leads to it) came after the fill.
class UnlistedScan : public UnlistedFiles {
public:
    // Takes a copy of what it needs of the list and the filter.
    UnlistedScan(const FileListModel& list, const ExtensionFilter& filter);

    bool walk(const std::function<bool(const UnlistedFile&)>& found,
              const std::function<bool()>& goOn) override;

private:
    struct Entry {
        QString path;
        FileIdentity identity;
        bool checked;
    };

    std::vector<std::string> dropped_;
    std::vector<Entry> entries_;
    ExtensionFilter filter_;
};

} // namespace korvalin
