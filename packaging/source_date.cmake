# Included by the packaging scripts: sets korvante_source_date to the time the release files
# give their entries, SOURCE_DATE_EPOCH, else the time of the last commit of SOURCE_DIR, else
# korvante_source_date_fallback (outside a clone).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(korvante_source_date $ENV{SOURCE_DATE_EPOCH})
else()
  # A clone of another user is trusted for this one question.
  execute_process(COMMAND git -c safe.directory=* -C ${SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE korvante_source_date OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE korvante_source_date_status)
  if(NOT korvante_source_date_status EQUAL 0 OR korvante_source_date STREQUAL "")
    set(korvante_source_date ${korvante_source_date_fallback})
  endif()
endif()
