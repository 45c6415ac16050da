# Debian's MinGW-w64 cross compiler for 64-bit Windows (the POSIX thread model, which
# std::thread and friends need), with the built programs and tests run under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(korvante_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${korvante_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${korvante_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${korvante_mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${korvante_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static programs: korvante.exe runs on any Windows without the compiler's DLLs beside it.
# Without the link time in the header, the same sources give the same .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
# The release programs are shipped stripped; strip(1) run afterwards would put its own time
# into the header.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT -s)

# Wine keeps its Windows installation (the prefix) in the build tree, made by the first test
# under a Wine server that stays until the last test has run (see
# tests/support/win32/wine_server.sh); its debug channels would write to standard error of
# every test. Wine names host files in the character set of the locale, which is UTF-8
# whatever the machine's locale is. Only the tests need Wine: the release build and its ZIP
# do not.
# Debian's wine64 has no preloader: the kernel puts the loader's heap anywhere in the gigabyte
# after it, and about once in 5,000 starts on the page every Windows process needs at
# 0x7ffe0000, where the program then ends at once with status 1 ("failed to map the shared
# user data", an error that WINEDEBUG=-all hides). setarch -R keeps the heap right after the
# loader.
find_program(KORVANTE_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KORVANTE_WINE64 wine64)
find_program(KORVANTE_SETARCH setarch)
if(KORVANTE_WINE64)
  set(KORVANTE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(korvante_fixed_layout "")
  if(KORVANTE_SETARCH)
    set(korvante_fixed_layout ${KORVANTE_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R)
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${KORVANTE_WINEPREFIX} WINEDEBUG=-all
                                    WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=C.UTF-8
                                    ${korvante_fixed_layout} ${KORVANTE_WINE64})
endif()
