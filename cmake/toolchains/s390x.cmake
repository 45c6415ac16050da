# Debian's s390x-linux-gnu cross compiler, tests run under qemu-s390x (big-endian, 64-bit).
set(KORVANTE_TARGET_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KORVANTE_QEMU_NAME qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
