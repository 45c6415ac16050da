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

# -L makes qemu load the target's dynamic loader and libraries from the cross root; files
# missing there (such as /usr/share/zoneinfo) still come from the host. Only the tests need it:
# a build without them (the Linux archives) needs no qemu.
find_program(KORVANTE_QEMU ${KORVANTE_QEMU_NAME})
if(KORVANTE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANTE_QEMU} -L ${korvante_target_root})
endif()
