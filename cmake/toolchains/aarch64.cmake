# Debian's aarch64-linux-gnu cross compiler, tests run under qemu-aarch64 (little-endian, 64-bit).
set(KORVANTE_TARGET_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KORVANTE_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
