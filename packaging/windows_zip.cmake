# The Windows ZIP: the target windows_zip (see the README) writes
# korvante-VERSION-windows-x86_64.zip into the build directory, from the programs of this build
# and the texts of the source tree (packaging/make_windows_zip.cmake).
set(korvante_zip ${CMAKE_BINARY_DIR}/korvante-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}.zip)
set(korvante_zip_targets)
set(korvante_zip_files)
set(korvante_zip_manuals)
foreach(program IN ITEMS korvante korvante-users)
  if(TARGET ${program})
    list(APPEND korvante_zip_targets ${program})
    list(APPEND korvante_zip_files $<TARGET_FILE:${program}>)
    # A page written for Windows users, where there is one, stands in for the POSIX page.
    if(EXISTS ${PROJECT_SOURCE_DIR}/docs/${program}-windows.1)
      list(APPEND korvante_zip_manuals ${PROJECT_SOURCE_DIR}/docs/${program}-windows.1)
    elseif(EXISTS ${PROJECT_SOURCE_DIR}/docs/${program}.1)
      list(APPEND korvante_zip_manuals ${PROJECT_SOURCE_DIR}/docs/${program}.1)
    endif()
  endif()
endforeach()

find_program(KORVANTE_ZIP zip)
find_program(KORVANTE_MANDOC mandoc)
if(KORVANTE_ZIP AND KORVANTE_MANDOC)
  # Written anew on every build: its entries take the time of the last commit, which no file
  # dependency sees change.
  add_custom_target(
    windows_zip
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${korvante_zip}
            "-DPROGRAMS=${korvante_zip_files}" "-DMANUALS=${korvante_zip_manuals}"
            -DPROJECT_VERSION=${PROJECT_VERSION} -DMANDOC=${KORVANTE_MANDOC}
            -DZIP=${KORVANTE_ZIP} -P ${CMAKE_CURRENT_LIST_DIR}/make_windows_zip.cmake
    BYPRODUCTS ${korvante_zip}
    COMMENT "Writing ${korvante_zip}"
    VERBATIM)
  add_dependencies(windows_zip ${korvante_zip_targets})
else()
  add_custom_target(windows_zip
    COMMAND ${CMAKE_COMMAND} -E echo "the Windows ZIP needs zip and mandoc (apt-get install zip mandoc)"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()
