// Whether two descriptors are open on one file, whatever names led to it.
#pragma once

namespace korvante {

// True when both descriptors can be asked and share device and inode.
bool sameFile(int first, int second);

}  // namespace korvante
