# Installs korvel/korvel.h and every Korvel header it includes, directly or not, under
# KORVEL_HEADER_DEST/korvel/ (run by `cmake --install`).
#
# In the source tree headers include each other relative to src/ ("data/uDataSet.h");
# the installed copies say <korvel/data/uDataSet.h> instead, so that an application
# puts only <prefix>/include on its include path. The umbrella itself lives in
# src/korvel/ and keeps its name.
#
# Input: KORVEL_HEADER_ROOTS (src/ and the generated folder), KORVEL_HEADER_STAGE (a
# scratch folder), KORVEL_HEADER_DEST (the include folder, relative to the prefix or
# absolute).

cmake_policy(VERSION 3.25)

if(IS_ABSOLUTE "${KORVEL_HEADER_DEST}")
  set(dest "${KORVEL_HEADER_DEST}")
else()
  set(dest "${CMAKE_INSTALL_PREFIX}/${KORVEL_HEADER_DEST}")
endif()

# A scratch folder of its own, so that two installations at once do not meet.
string(RANDOM LENGTH 12 stamp)
set(stage "${KORVEL_HEADER_STAGE}-${stamp}")
set(queue "korvel/korvel.h")
set(done "")
while(queue)
  list(POP_FRONT queue header)
  if(header IN_LIST done)
    continue()
  endif()
  list(APPEND done "${header}")

  set(path "")
  foreach(root IN LISTS KORVEL_HEADER_ROOTS)
    if(EXISTS "${root}/${header}")
      set(path "${root}/${header}")
      break()
    endif()
  endforeach()
  if(NOT path)
    message(FATAL_ERROR "Korvel header \"${header}\" is included by a public header but was not found")
  endif()

  file(READ "${path}" text)
  string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" included "${line}")
    list(APPEND queue "${included}")
  endforeach()
  string(REGEX REPLACE "#include \"korvel/([^\"]+)\"" "#include <korvel/\\1>" text "${text}")
  string(REGEX REPLACE "#include \"([^\"]+)\"" "#include <korvel/\\1>" text "${text}")
  if(header MATCHES "^korvel/")
    file(WRITE "${stage}/${header}" "${text}")
  else()
    file(WRITE "${stage}/korvel/${header}" "${text}")
  endif()
endwhile()

file(INSTALL "${stage}/korvel" DESTINATION "${dest}")
file(REMOVE_RECURSE "${stage}")
