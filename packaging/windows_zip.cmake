# The Windows ZIP: `cpack` in a Windows build directory (see the README) gives
# korvante-VERSION-windows-x86_64.zip with korvante.exe, the README, the licence and the
# manual as plain text, all text files with CR LF line ends for Notepad and `type`.
set(korvante_zip_dir ${CMAKE_BINARY_DIR}/windows_zip)
set(korvante_zip_texts)

# Text files of the source tree, in Windows line ends under a .txt name.
foreach(text README.md LICENSE)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${text})
    get_filename_component(stem ${text} NAME_WE)
    configure_file(${PROJECT_SOURCE_DIR}/${text} ${korvante_zip_dir}/${stem}.txt @ONLY
                   NEWLINE_STYLE CRLF)
    list(APPEND korvante_zip_texts ${korvante_zip_dir}/${stem}.txt)
  else()
    message(WARNING "${text} is missing: the Windows ZIP goes without it")
  endif()
endforeach()

# The manual page rendered as plain text (mandoc, else groff), without overstrikes.
find_program(KORVANTE_MANDOC mandoc)
find_program(KORVANTE_GROFF groff)
if(KORVANTE_MANDOC)
  set(korvante_man_renderer -DMANDOC=${KORVANTE_MANDOC})
elseif(KORVANTE_GROFF)
  set(korvante_man_renderer -DGROFF=${KORVANTE_GROFF})
endif()
if(korvante_man_renderer AND EXISTS ${PROJECT_SOURCE_DIR}/docs/korvante.1)
  foreach(page korvante korvante-users)
    add_custom_command(
      OUTPUT ${korvante_zip_dir}/${page}.txt
      COMMAND ${CMAKE_COMMAND} ${korvante_man_renderer} -DPAGE=${PROJECT_SOURCE_DIR}/docs/${page}.1
              -DOUTPUT=${korvante_zip_dir}/${page}.txt
              -P ${CMAKE_CURRENT_LIST_DIR}/plain_text_manual.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page}.1 ${CMAKE_CURRENT_LIST_DIR}/plain_text_manual.cmake
      COMMENT "Rendering the manual page ${page}.1 as plain text")
    list(APPEND korvante_zip_texts ${korvante_zip_dir}/${page}.txt)
  endforeach()
  add_custom_target(korvante_manual_text ALL DEPENDS ${korvante_zip_dir}/korvante.txt
                                                     ${korvante_zip_dir}/korvante-users.txt)
else()
  message(WARNING "neither mandoc nor groff found: the Windows ZIP goes without the manual")
endif()

# The ZIP holds its own component only, everything at its top level.
install(TARGETS korvante RUNTIME DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
# The companion tool and its manual go with it.
if(TARGET korvante-users)
  install(TARGETS korvante-users RUNTIME DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
endif()
install(FILES ${korvante_zip_texts} DESTINATION . COMPONENT windows_zip EXCLUDE_FROM_ALL)
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL windows_zip)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_FILE_NAME korvante-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
# The Debian package's settings do not apply: no /usr prefix, no Debian files.
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_PRE_BUILD_SCRIPTS)
