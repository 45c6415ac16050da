# The Linux archive: with KORVANTE_LINUX_ARCHIVE on (the linux-ARCH presets), both programs are
# linked statically and stripped, and the target linux_archive writes
# korvante-VERSION-linux-ARCH.tar.gz into the build directory, from the programs of this build
# and the texts of the source tree (packaging/make_linux_archive.cmake).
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

set(korvante_archive_targets)
set(korvante_archive_files)
foreach(program IN ITEMS korvante korvante-users)
  if(TARGET ${program})
    # Static programs need no library of the system they run on; -s strips them at the link.
    target_link_options(${program} PRIVATE -static -s LINKER:--gc-sections)
    list(APPEND korvante_archive_targets ${program})
    list(APPEND korvante_archive_files $<TARGET_FILE:${program}>)
  endif()
endforeach()
set(korvante_archive_manuals ${PROJECT_SOURCE_DIR}/docs/korvante.1 ${PROJECT_SOURCE_DIR}/docs/korvante-users.1)

add_custom_command(
  OUTPUT ${korvante_archive}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${korvante_archive}
          "-DPROGRAMS=${korvante_archive_files}" "-DMANUALS=${korvante_archive_manuals}"
          -DPROJECT_VERSION=${PROJECT_VERSION} -DKORVANTE_ARCHIVE_ARCH=${korvante_archive_arch}
          -DKORVANTE_ARCHIVE_KERNEL=${korvante_archive_kernel}
          -P ${CMAKE_CURRENT_LIST_DIR}/make_linux_archive.cmake
  DEPENDS ${korvante_archive_targets} ${korvante_archive_manuals}
          ${CMAKE_CURRENT_LIST_DIR}/make_linux_archive.cmake ${CMAKE_CURRENT_LIST_DIR}/source_date.cmake
          ${CMAKE_CURRENT_LIST_DIR}/linux/README
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_SOURCE_DIR}/examples/userfile.dat
          ${PROJECT_SOURCE_DIR}/examples/users.txt ${PROJECT_SOURCE_DIR}/completions/korvante-users.bash
          ${PROJECT_SOURCE_DIR}/completions/_korvante-users ${PROJECT_SOURCE_DIR}/completions/korvante-users.fish
  COMMENT "Writing ${korvante_archive}"
  VERBATIM)
add_custom_target(linux_archive DEPENDS ${korvante_archive})
