#pragma once

#include "disk/FileIdentity.h"

#include <QFile>
#include <QString>

#include <string>
#include <utility>

namespace korvalin {

// A list entry as a run or a preview takes it: its path as listed, the same path as the file
// system takes it (encoded once, here), and the file that path led to when it was listed
// (unknown for entries that were not listed by a fill). A default one stands for an entry
// that is not checked.
struct ListedFile {
    ListedFile() = default;
    explicit ListedFile(QString listedPath, FileIdentity listedIdentity = {})
        : path(std::move(listedPath)), nativePath(QFile::encodeName(path).toStdString()),
          identity(listedIdentity) {}

    QString path;
    std::string nativePath;
    FileIdentity identity;
};

} // namespace korvalin
