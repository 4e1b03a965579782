# cmake -DBUILD=<build folder> -DPREFIX=<folder> -P UndoByManifest.cmake: installs the build
# into <folder> afresh, removes what the install's manifest lists as a user does it
# (`xargs -d '\n' rm -f < install_manifest.txt`) and fails when anything but empty folders
# is left: every file and link the install makes is in its manifest.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()
# The commands are there (links into the program folder), to go with the rest.
file(GLOB commands "${PREFIX}/bin/*")
if(NOT commands)
  message(FATAL_ERROR "the install made no commands in ${PREFIX}/bin:\n${out}")
endif()
foreach(c IN LISTS commands)
  if(NOT IS_SYMLINK "${c}")
    message(FATAL_ERROR "${c} is no link")
  endif()
endforeach()
execute_process(COMMAND sh -c "xargs -d '\\n' rm -f < \"$0\"" "${BUILD}/install_manifest.txt"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "removing what the manifest lists failed (${rc}):\n${out}")
endif()
execute_process(COMMAND find "${PREFIX}" ! -type d OUTPUT_VARIABLE left COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${PREFIX}")
if(left)
  message(FATAL_ERROR "left behind after removing what install_manifest.txt lists:\n${left}")
endif()
