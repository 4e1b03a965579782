# cmake -DBUILD=<build folder> -DSOURCE=<source folder> -DHOME=<folder> -P UndoByManifest.cmake:
# installs the build into <folder>/.local afresh, then stages it with DESTDIR as a package
# does (which writes the build folder's install_manifest.txt anew, with /usr paths), types
# the README's undo line with <folder> as the home folder and fails when anything but empty
# folders is left there, or the suite's own folders: the install's own list names every
# file and link it made, and a later install or package leaves that list alone. A staged
# tree keeps no such list.
file(REMOVE_RECURSE "${HOME}" "${HOME}-staged")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${HOME}/.local"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()
# The commands are there (links into the program folder), to go with the rest.
file(GLOB commands "${HOME}/.local/bin/*")
if(NOT commands)
  message(FATAL_ERROR "the install made no commands in ${HOME}/.local/bin:\n${out}")
endif()
foreach(c IN LISTS commands)
  if(NOT IS_SYMLINK "${c}")
    message(FATAL_ERROR "${c} is no link")
  endif()
endforeach()
set(ENV{DESTDIR} "${HOME}-staged")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix /usr
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
unset(ENV{DESTDIR})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install with DESTDIR failed (${rc}):\n${out}")
endif()
file(GLOB_RECURSE staged_lists "${HOME}-staged/*install_manifest*")
file(REMOVE_RECURSE "${HOME}-staged")
if(staged_lists)
  message(FATAL_ERROR "a staged tree holds a list of an install: ${staged_lists}")
endif()

file(STRINGS "${SOURCE}/README.md" undo REGEX "^    xargs ")
string(STRIP "${undo}" undo)
if(NOT undo MATCHES " ~/\\.local/")
  message(FATAL_ERROR "README.md has no undo line for an install into ~/.local: '${undo}'")
endif()
set(ENV{HOME} "${HOME}")
execute_process(COMMAND sh -c "${undo}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the undo line '${undo}' failed (${rc}):\n${out}")
endif()
execute_process(COMMAND find "${HOME}" ! -type d OUTPUT_VARIABLE left COMMAND_ERROR_IS_FATAL ANY)
foreach(own lib/tavorix-zel share/doc/tavorix-zel)
  if(EXISTS "${HOME}/.local/${own}")
    string(APPEND left "${HOME}/.local/${own}/\n")
  endif()
endforeach()
file(REMOVE_RECURSE "${HOME}")
if(left)
  message(FATAL_ERROR "left behind after the undo line '${undo}':\n${left}")
endif()
