#include "FolderScan.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvalin {

bool isValidUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int extra;
        char32_t code;
        char32_t smallest;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
            smallest = 0x10000;
        } else {
            return false;
        }
        if (end - p < extra + 1)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

std::string_view FoundFiles::folderOf(const File& file) const {
    const size_t begin = file.folder == 0 ? 0 : folderEnds_[file.folder - 1];
    return std::string_view(folders_).substr(begin, folderEnds_[file.folder] - begin);
}

std::string_view FoundFiles::nameOf(qsizetype index) const {
    const size_t begin = index == 0 ? 0 : files_[index - 1].nameEnd;
    return std::string_view(names_).substr(begin, files_[index].nameEnd - begin);
}

QString FoundFiles::at(qsizetype index) const {
    scratch_ = folderOf(files_[index]);
    scratch_ += nameOf(index);
    return QString::fromUtf8(scratch_.data(), static_cast<qsizetype>(scratch_.size()));
}

QByteArray FoundFiles::bytesAt(qsizetype index) const {
    const std::string_view folder = folderOf(files_[index]);
    const std::string_view name = nameOf(index);
    return QByteArray(folder.data(), static_cast<qsizetype>(folder.size())) +
           QByteArray(name.data(), static_cast<qsizetype>(name.size()));
}

void FoundFiles::clear() {
    folders_.clear();
    folderEnds_.clear();
    names_.clear();
    files_.clear();
}

void FoundFiles::startFolder(std::string_view prefix) {
    folders_ += prefix;
    folderEnds_.push_back(folders_.size());
}

void FoundFiles::append(std::string_view name) {
    names_ += name;
    files_.push_back({folderEnds_.size() - 1, names_.size()});
}

bool FolderScan::ScanFolder(const QString& folder, bool reset) {
    if (reset) {
        found_.clear();
        visited_.clear();
    }
    // One stack for the whole walk: taking the top each time gives the order of the
    // recursive walk (last-listed subfolder first, each subtree whole) without its depth.
    std::vector<std::string> pendingFolders{QFile::encodeName(folder).toStdString()};
    while (!pendingFolders.empty()) {
        const std::string next = std::move(pendingFolders.back());
        pendingFolders.pop_back();
        if (listFolder(next, pendingFolders) && !afterListing_())
            return false;
    }
    return true;
}

bool FolderScan::listFolder(const std::string& folder, std::vector<std::string>& pendingFolders) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false; // vanished, no access, or not a folder after all: skipped silently
    const int fd = ::dirfd(dir);
    struct stat st;
    // Without search permission the names can be listed but no entry's attributes read.
    if (::fstat(fd, &st) != 0 || ::faccessat(fd, ".", X_OK, AT_EACCESS) != 0 ||
        !visited_
             .insert({static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino)})
             .second) {
        ::closedir(dir);
        return false;
    }
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    found_.startFolder(prefix);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.front() == '.' || name.find('?') != std::string_view::npos ||
            !isValidUtf8(QByteArrayView(name.data(), static_cast<qsizetype>(name.size()))))
            continue;
        unsigned char type = entry->d_type;
        // The listing tells the type of most entries; links and file systems that do not
        // say need a look at the entry itself.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat target;
            if (::fstatat(::dirfd(dir), entry->d_name, &target, 0) != 0)
                continue;
            type = S_ISDIR(target.st_mode) ? DT_DIR : S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            std::string path = prefix;
            path += name;
            pendingFolders.push_back(std::move(path));
        } else if (type == DT_REG) {
            found_.append(name);
        }
    }
    ::closedir(dir);
    return true;
}

} // namespace korvalin
