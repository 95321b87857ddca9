#pragma once

namespace korvalin {

// Copies the extended attributes and the ACL of the open file `from` to the open file `to`, and
// removes from `to` those that `from` does not have (a folder's default ACL gives a new file one
// of its own). Attributes an ordinary user cannot set (security.*, trusted.*) are copied where
// the system lets us. The number of the error, or 0.
int copyAttributes(int from, int to);

} // namespace korvalin
