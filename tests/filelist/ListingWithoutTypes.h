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

} // namespace korvalin::test
