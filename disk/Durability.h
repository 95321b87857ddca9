#pragma once

namespace korvalin {

// Whether the file system of the open file `fd` keeps a journal that writes data before the names
// that point to it (ext4 with a journal, XFS): then one journal commit makes a batch's renames
// durable after its data, and the data itself need only be written, not synced. Asked once per
// device.
bool journalledInOrder(int fd);

} // namespace korvalin
