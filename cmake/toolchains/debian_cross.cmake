# Shared part of the cross toolchains: Debian's cross compiler for KORVANTE_TARGET_TRIPLE, the
# target's libraries under /usr/<triple>, and qemu-user to run the built programs and tests.
# Each toolchain file sets KORVANTE_TARGET_TRIPLE, CMAKE_SYSTEM_PROCESSOR and
# KORVANTE_QEMU_NAME, then includes this file.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${KORVANTE_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KORVANTE_TARGET_TRIPLE}-g++)

set(korvante_target_root /usr/${KORVANTE_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${korvante_target_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static programs: under qemu-i386 a dynamically linked child hangs or crashes right after
# fork, and static linking leaves nothing of the host's libraries to mix in.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# The programs are static, so qemu needs no -L: with it, qemu would show the cross root in
# place of the host's directories of the same name (a walk from "/" would find the cross
# root's, which has no /tmp). Only the tests need qemu: a build without them (the Linux
# archives) needs none.
find_program(KORVANTE_QEMU ${KORVANTE_QEMU_NAME})
if(KORVANTE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANTE_QEMU})
endif()
