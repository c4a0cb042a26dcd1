// Extended attributes of a file, its access control list among them: copied onto a new version
// of another program's file before it takes the old one's place, so that nobody gains or loses
// access by the replacement.
#pragma once
#include <cstdint>

namespace azimbra {

// Copies every extended attribute of the open file `from` onto the open file `to` (native
// handles: descriptors on POSIX). False when one of them could not be read or set; the caller
// must then not let `to` replace `from`. A file system without extended attributes has nothing
// to copy. Windows: true; the replacement there (ReplaceFile) carries the security descriptor,
// the attributes and the named streams itself.
bool CopyExtendedAttributes(intptr_t from, intptr_t to);

} // namespace azimbra
