# cmake -DSOURCE_DIR=... -DOUTPUT=.../NAME.zip -DPROGRAMS=a.exe;b.exe -DMANUALS=a.1;b.1
#       -DPROJECT_VERSION=... -DMANDOC=... -DZIP=... -P make_windows_zip.cmake
# Writes the Windows ZIP: its folder NAME holds README-Windows.txt, LICENSE.txt, the programs,
# each manual page as HTML and the example. Texts get CR LF line ends for Notepad and `type`. The same inputs give the same bytes: every entry has the time of SOURCE_DATE_EPOCH
# (else of the last commit), the order below and fixed permissions, and no owner or extra
# times are stored.
cmake_minimum_required(VERSION 3.25)

get_filename_component(KORVANTE_ZIP_NAME ${OUTPUT} NAME_WLE)
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
set(stage_root ${output_dir}/windows_zip)
set(stage ${stage_root}/${KORVANTE_ZIP_NAME})
file(REMOVE_RECURSE ${stage_root})
file(REMOVE ${OUTPUT})
file(MAKE_DIRECTORY ${stage}/example)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${status}")
  endif()
endfunction()

# copy_text(SOURCE ENTRY [CONFIGURE]): the text with CR LF line ends; CONFIGURE fills in
# @PROJECT_VERSION@ and @KORVANTE_ZIP_NAME@.
function(copy_text source entry)
  file(READ ${source} text)
  if(ARGN STREQUAL "CONFIGURE")
    string(CONFIGURE "${text}" text @ONLY)
  endif()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${stage}/${entry} "${text}")
  set(entries ${entries} ${entry} PARENT_SCOPE)
endfunction()

set(entries)
copy_text(${SOURCE_DIR}/packaging/README-Windows.txt README-Windows.txt CONFIGURE)
copy_text(${SOURCE_DIR}/LICENSE LICENSE.txt)
copy_text(${SOURCE_DIR}/NEWS NEWS.txt)
foreach(program IN LISTS PROGRAMS)
  get_filename_component(name ${program} NAME)
  file(COPY_FILE ${program} ${stage}/${name})
  list(APPEND entries ${name})
endforeach()
# The Windows page of a program (docs/NAME-windows.1) is its NAME.html.
foreach(page IN LISTS MANUALS)
  get_filename_component(name ${page} NAME_WE)
  string(REGEX REPLACE "-windows$" "" name ${name})
  run(${MANDOC} -Thtml -Oman=%N.html ${page} OUTPUT_FILE ${stage}/${name}.html)
  list(APPEND entries ${name}.html)
endforeach()
file(COPY_FILE ${SOURCE_DIR}/examples/userfile.dat ${stage}/example/userfile.dat)
list(APPEND entries example/userfile.dat)
copy_text(${SOURCE_DIR}/examples/users.txt example/users.txt)

# Outside a clone: the first time a ZIP entry can hold.
set(korvante_source_date_fallback 315532800)
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
set(epoch ${korvante_source_date})

list(TRANSFORM entries PREPEND ${KORVANTE_ZIP_NAME}/ OUTPUT_VARIABLE paths)
foreach(path IN LISTS paths)
  if(path MATCHES "\\.exe$")
    file(CHMOD ${stage_root}/${path} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${stage_root}/${path} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
run(touch -d @${epoch} ${paths} WORKING_DIRECTORY ${stage_root})
# A ZIP entry holds its time as local time: in UTC it is the same everywhere. -X leaves out
# owners and extra times, -D directory entries.
run(${CMAKE_COMMAND} -E env TZ=UTC0 ${ZIP} -q -X -D ${OUTPUT} ${paths} WORKING_DIRECTORY ${stage_root})
