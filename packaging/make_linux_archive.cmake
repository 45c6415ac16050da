# cmake -DSOURCE_DIR=... -DOUTPUT=.../NAME.tar.gz -DPROGRAMS=a;b -DMANUALS=a.1;b.1
#       -DPROJECT_VERSION=... -DKORVANTE_ARCHIVE_ARCH=... -DKORVANTE_ARCHIVE_KERNEL=...
#       "-DKORVANTE_ARCHIVE_LINKED=static and position-independent" -P make_linux_archive.cmake
# Writes the Linux archive: its directory NAME holds README, NEWS, LICENSE, the programs in bin/,
# the manual pages in share/man/man1/, the tool's shell completions under share/ and the
# example. The same inputs give the same bytes: the entries in byte order of their names, each
# with the time of SOURCE_DATE_EPOCH (else of the last commit), owner and group 0, fixed modes,
# and gzip stores no name or time.
cmake_minimum_required(VERSION 3.18)

get_filename_component(KORVANTE_ARCHIVE_NAME ${OUTPUT} NAME)
string(REGEX REPLACE "\\.tar\\.gz$" "" KORVANTE_ARCHIVE_NAME ${KORVANTE_ARCHIVE_NAME})
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
set(stage_root ${output_dir}/linux_archive)
set(stage ${stage_root}/${KORVANTE_ARCHIVE_NAME})
file(REMOVE_RECURSE ${stage_root})
file(REMOVE ${OUTPUT})

file(COPY ${PROGRAMS} DESTINATION ${stage}/bin)
file(COPY ${MANUALS} DESTINATION ${stage}/share/man/man1)
file(COPY ${SOURCE_DIR}/examples/userfile.dat ${SOURCE_DIR}/examples/users.txt
     DESTINATION ${stage}/example)
# The tool's completions where each shell looks under a prefix (share/ of ~/.local or /usr/local).
if(EXISTS ${stage}/bin/korvante-users)
  set(bash_completions ${stage}/share/bash-completion/completions)
  file(COPY ${SOURCE_DIR}/completions/korvante-users.bash DESTINATION ${bash_completions})
  file(RENAME ${bash_completions}/korvante-users.bash ${bash_completions}/korvante-users)
  file(COPY ${SOURCE_DIR}/completions/_korvante-users DESTINATION ${stage}/share/zsh/site-functions)
  file(COPY ${SOURCE_DIR}/completions/korvante-users.fish
       DESTINATION ${stage}/share/fish/vendor_completions.d)
endif()
file(COPY ${SOURCE_DIR}/LICENSE ${SOURCE_DIR}/NEWS DESTINATION ${stage})
# The README's title, its first line, is underlined by as many = as it has characters.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/linux/README title LIMIT_COUNT 1)
string(CONFIGURE "${title}" title @ONLY)
string(LENGTH "${title}" title_length)
string(REPEAT "=" ${title_length} KORVANTE_ARCHIVE_TITLE_RULE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/linux/README ${stage}/README @ONLY)

set(korvante_source_date_fallback 0)
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)

# Whatever the umask and the modes of the sources: 755 for the directories and programs, 644
# for the rest.
execute_process(
  COMMAND tar --create --file=- --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
          --mode=u=rwX,go=rX --mtime=@${korvante_source_date} ${KORVANTE_ARCHIVE_NAME}
  COMMAND gzip -9 --no-name
  WORKING_DIRECTORY ${stage_root}
  OUTPUT_FILE ${OUTPUT}
  RESULTS_VARIABLE statuses)
if(NOT statuses STREQUAL "0;0")
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "tar | gzip for ${OUTPUT}: ${statuses}")
endif()
