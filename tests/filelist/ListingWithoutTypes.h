// Folder listings that tell no entry's type, as on XFS without ftype and on some network and
// FUSE file systems: readdir(3) then reports DT_UNKNOWN, and a program must look for itself.
#pragma once

namespace korvalin::test {

// While one lives, every readdir of this test program reports DT_UNKNOWN for every entry.
class ListingWithoutTypes {
public:
    ListingWithoutTypes();
    ~ListingWithoutTypes();
    ListingWithoutTypes(const ListingWithoutTypes&) = delete;
    ListingWithoutTypes& operator=(const ListingWithoutTypes&) = delete;
};

// While one lives, every fstatfs of this test program reports a file system of a kind the walk
// does not know (as FUSE): its listings' inode numbers are then not trusted.
class FileSystemOfUnknownKind {
public:
    FileSystemOfUnknownKind();
    ~FileSystemOfUnknownKind();
    FileSystemOfUnknownKind(const FileSystemOfUnknownKind&) = delete;
    FileSystemOfUnknownKind& operator=(const FileSystemOfUnknownKind&) = delete;
};

} // namespace korvalin::test
