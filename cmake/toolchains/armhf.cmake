# Debian's arm-linux-gnueabihf cross compiler, tests run under qemu-arm (32-bit ARM with hardware
# floating point, little-endian: the ARM of many small boards).
set(KORVANTE_TARGET_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KORVANTE_QEMU_NAME qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
