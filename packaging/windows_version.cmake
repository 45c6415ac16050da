# The Windows version resource (VERSIONINFO) of each program, from the project's one version:
# product name, file and product version and the licence, as `--version` prints them.
enable_language(RC)

# korvante_version_resource(TARGET DESCRIPTION): gives TARGET's .exe its version resource.
function(korvante_version_resource target description)
  set(korvante_rc_target ${target})
  set(korvante_rc_file_name ${target}.exe)
  set(korvante_rc_description "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/version_info/${target}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version_info.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
