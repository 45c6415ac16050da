# The Linux archive: with KORVANTE_LINUX_ARCHIVE on (the linux-ARCH presets, which leave the
# link flags to this file), both programs are linked statically and stripped, and the target
# linux_archive writes korvante-VERSION-linux-ARCH.tar.gz into the build directory, from the
# programs of this build and the texts of the source tree (packaging/make_linux_archive.cmake).
# The archive's processor names are Debian's where the kernel's name says less (arm).
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "arm")
  set(korvante_archive_arch armhf)
else()
  set(korvante_archive_arch ${CMAKE_SYSTEM_PROCESSOR})
endif()
# The oldest kernel that the static C library of each processor runs on (glibc's floor: 3.7 on
# aarch64, 3.2 elsewhere), as its README says.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(korvante_archive_kernel 3.7)
else()
  set(korvante_archive_kernel 3.2)
endif()
set(korvante_archive ${CMAKE_BINARY_DIR}/korvante-${PROJECT_VERSION}-linux-${korvante_archive_arch}.tar.gz)

# Static programs need no library of the system they run on. Where the processor's static C
# library can relocate the program itself (it ships rcrt1.o), they are position-independent
# too, loaded at a random address as a dynamic program is. Either way the first exception must
# find its unwind entry through the table the linker sorts (PT_GNU_EH_FRAME): a plain -static
# link has none and its start file registers .eh_frame instead, which libgcc's unwinder then
# sorts whole on the first throw, costing more than the rest of a short run. -static-pie gets
# the table from GCC; a plain static link asks for it and takes the start file of dynamic
# programs, which registers nothing, so that the unwinder finds the table by dl_iterate_phdr.
# On 32-bit ARM the unwinder reads .ARM.exidx, sorted by the linker, either way.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=rcrt1.o
                OUTPUT_VARIABLE korvante_archive_rcrt1 OUTPUT_STRIP_TRAILING_WHITESPACE)
if(IS_ABSOLUTE "${korvante_archive_rcrt1}")
  # With -static as well, GCC would take the start files of a program at a fixed address.
  if(" ${CMAKE_EXE_LINKER_FLAGS} " MATCHES " -static ")
    message(FATAL_ERROR "CMAKE_EXE_LINKER_FLAGS holds -static, which spoils -static-pie:"
                        " configure with it empty, as the linux-ARCH presets do")
  endif()
  set(korvante_archive_link -static-pie)
  # Its relative relocations packed as a bitmap (DT_RELR) where the linker can: a hundredth
  # of the bytes of RELA and a quarter less of its work at start (binutils 2.40 does it for
  # x86 and x86-64, and ignores it with a warning elsewhere).
  include(CheckLinkerFlag)
  check_linker_flag(CXX LINKER:--fatal-warnings,-z,pack-relative-relocs
                    KORVANTE_LINKER_PACKS_RELOCS)
  if(KORVANTE_LINKER_PACKS_RELOCS)
    list(APPEND korvante_archive_link LINKER:-z,pack-relative-relocs)
  endif()
  set(korvante_archive_linked "static and position-independent")
else()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpspecs OUTPUT_VARIABLE korvante_compiler_rules
                  RESULT_VARIABLE status)
  string(REGEX MATCH "\\*startfile:\n[^\n]*crtbeginT\\.o[^\n]*" korvante_archive_startfile
               "${korvante_compiler_rules}")
  if(NOT status EQUAL 0 OR NOT korvante_archive_startfile)
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} names no crtbeginT.o for static programs")
  endif()
  string(REPLACE crtbeginT.o crtbegin.o korvante_archive_startfile "${korvante_archive_startfile}")
  set(korvante_archive_startfile_rule ${CMAKE_BINARY_DIR}/static_startfile.rules)
  file(WRITE ${korvante_archive_startfile_rule} "${korvante_archive_startfile}\n")
  set(korvante_archive_link -static -specs=${korvante_archive_startfile_rule} LINKER:--eh-frame-hdr)
  set(korvante_archive_linked static)
endif()

set(korvante_archive_targets)
set(korvante_archive_files)
foreach(program IN ITEMS korvante korvante-users)
  if(TARGET ${program})
    # -s strips them at the link.
    target_link_options(${program} PRIVATE ${korvante_archive_link} -s LINKER:--gc-sections)
    list(APPEND korvante_archive_targets ${program})
    list(APPEND korvante_archive_files $<TARGET_FILE:${program}>)
  endif()
endforeach()
set(korvante_archive_manuals ${PROJECT_SOURCE_DIR}/docs/korvante.1 ${PROJECT_SOURCE_DIR}/docs/korvante-users.1)

# Written anew on every build: its entries take the time of the last commit, which no file
# dependency sees change.
add_custom_target(
  linux_archive
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${korvante_archive}
          "-DPROGRAMS=${korvante_archive_files}" "-DMANUALS=${korvante_archive_manuals}"
          -DPROJECT_VERSION=${PROJECT_VERSION} -DKORVANTE_ARCHIVE_ARCH=${korvante_archive_arch}
          -DKORVANTE_ARCHIVE_KERNEL=${korvante_archive_kernel}
          "-DKORVANTE_ARCHIVE_LINKED=${korvante_archive_linked}"
          -P ${CMAKE_CURRENT_LIST_DIR}/make_linux_archive.cmake
  BYPRODUCTS ${korvante_archive}
  COMMENT "Writing ${korvante_archive}"
  VERBATIM)
add_dependencies(linux_archive ${korvante_archive_targets})
