# Copies SOURCE to STAGE, converting text files from UTF-8 to Shift-JIS
# (code page 932), the encoding the engine reads.
find_program(ICONV iconv REQUIRED)
file(REMOVE_RECURSE ${STAGE})
file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(rel ${files})
  get_filename_component(dir ${STAGE}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  if(rel MATCHES "\\.(evt|lua|txt|clk)$")
    execute_process(COMMAND ${ICONV} -f UTF-8 -t CP932 ${SOURCE}/${rel}
                    OUTPUT_FILE ${STAGE}/${rel} RESULT_VARIABLE status ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${rel}: cannot convert to Shift-JIS: ${err}")
    endif()
  else()
    file(COPY ${SOURCE}/${rel} DESTINATION ${dir})
  endif()
endforeach()
