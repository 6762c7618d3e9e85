# cmake -DBUILD=dir -DSOURCE=dir -DZIP=file -P windows_zip.cmake
# The zip of the Windows build: kvnx.exe, kvnx-report.exe, kvnx-pack.exe,
# the manual pages as plain text, the README and the licence, the texts
# with CR LF line ends. Made in a folder of its own, then zipped whole into
# a new file that replaces the old one only once it is complete.
set(stage ${BUILD}/windows-zip/korvanex)
file(REMOVE_RECURSE ${BUILD}/windows-zip)
file(MAKE_DIRECTORY ${stage})
foreach(program kvnx kvnx-report kvnx-pack)
  file(COPY ${BUILD}/${program}.exe DESTINATION ${stage})
endforeach()

function(text_file from to)
  file(READ ${from} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${to} "${text}")
endfunction()

# The pages as man shows them, their overstrikes (bold, underline) taken
# out by col.
find_program(MAN man)
find_program(COL col)
foreach(page kvnx kvnx-report kvnx-pack)
  if(NOT MAN OR NOT COL)
    message(FATAL_ERROR "windows zip: man (man-db) and col are needed")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80
            ${MAN} -E ascii -l ${SOURCE}/docs/man/${page}.1
    COMMAND ${COL} -bx
    OUTPUT_VARIABLE formatted RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "windows zip: man could not format ${page}.1")
  endif()
  file(WRITE ${stage}/${page}.txt.lf "${formatted}")
  text_file(${stage}/${page}.txt.lf ${stage}/${page}.txt)
  file(REMOVE ${stage}/${page}.txt.lf)
endforeach()
text_file(${SOURCE}/README.md ${stage}/README.txt)
text_file(${SOURCE}/LICENSE ${stage}/LICENSE.txt)

find_program(ZIP_TOOL zip)
if(NOT ZIP_TOOL)
  message(FATAL_ERROR "windows zip: zip is needed")
endif()
execute_process(COMMAND ${ZIP_TOOL} -q -r -X ${ZIP}.part korvanex
                WORKING_DIRECTORY ${BUILD}/windows-zip RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${ZIP}.part)
  message(FATAL_ERROR "windows zip: zip failed")
endif()
file(RENAME ${ZIP}.part ${ZIP})
