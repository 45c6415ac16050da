# Debian's i686-linux-gnu cross compiler, tests run under qemu-i386 (little-endian, 32-bit).
set(KORVANTE_TARGET_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KORVANTE_QEMU_NAME qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
