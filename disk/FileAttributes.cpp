#include "FileAttributes.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <sys/xattr.h>
#include <vector>

namespace korvalin {

namespace {

// Names of extended attributes that belong to the file's content and its access rights and
// that an ordinary user can set; others (security.*, trusted.*) are kept where the system lets
// us, and silently left to it where not.
bool mustKeep(std::string_view name) {
    return name.starts_with("user.") || name == "system.posix_acl_access";
}

std::vector<std::string> attributeNames(int fd) {
    std::vector<std::string> names;
    std::string list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0)
            return names;
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return names;
    }
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        names.emplace_back(list, at, (end == std::string::npos ? list.size() : end) - at);
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return names;
}

} // namespace

int copyAttributes(int from, int to) {
    const std::vector<std::string> names = attributeNames(from);
    for (const std::string& name : attributeNames(to)) {
        if (mustKeep(name) && std::find(names.begin(), names.end(), name) == names.end() &&
            ::fremovexattr(to, name.c_str()) != 0)
            return errno;
    }
    std::string value;
    for (const std::string& name : names) {
        ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size >= 0) {
            value.resize(static_cast<std::size_t>(size));
            size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        }
        if (size < 0 ||
            ::fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(size), 0) != 0) {
            if (mustKeep(name))
                return errno;
        }
    }
    return 0;
}

} // namespace korvalin
