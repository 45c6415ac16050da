# cmake -DMANDOC=path (or -DGROFF=path) -DPAGE=korvante.1 -DOUTPUT=korvante.txt
#       -P plain_text_manual.cmake
# Renders a manual page as plain ASCII text with CR LF line ends: the renderer's overstrikes
# for bold and underline (a character, a backspace, a character) keep their last character.
if(MANDOC)
  set(renderer ${MANDOC} -Tascii)
else()
  set(renderer ${GROFF} -man -Tascii -P-c)
endif()
execute_process(COMMAND ${renderer} ${PAGE} OUTPUT_VARIABLE text RESULT_VARIABLE status
                ENCODING NONE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "rendering ${PAGE} failed: ${status}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
