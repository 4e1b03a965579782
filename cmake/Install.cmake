# Installation (cmake --install, DESTDIR) and the Debian package (cpack -G DEB).
#
# The five programs go together into one program folder, <prefix>/lib/tavorix-zel, where
# they find each other as in build/*/bin; <prefix>/bin holds a link to each. Beside them:
# a desktop entry per program (its command the link in <prefix>/bin, named at install
# time), the file types of ".zel" and of the files ZEL Ziruvav reads, the programs' icons
# in the hicolor theme, the udev rule of the ZEL-20's USB chip and the package's copyright
# and changelog in <prefix>/share/doc/tavorix-zel (setup/debian); an install into a prefix
# also keeps its own list of what it made (below). The desktop, MIME and icon databases
# are brought up to date by the desktop's own means (Debian's triggers of
# desktop-file-utils, shared-mime-info and the icon caches do it for the package).

set(ZEL_PROGRAMS ZEL_Ziruvav ZEL_Meter ZEL_Vevor ZEL40 RTM6x)
set(ZEL_PROGRAM_FOLDER lib/tavorix-zel)
set(ZEL_DESKTOP_ENTRIES tavorix-zel-ziruvav tavorix-zel-meter tavorix-zel-vevor tavorix-zel40 tavorix-rtm6x)
set(ZEL_ICON_SIZES 16 22 24 32 48 64 128 256)

# Folders are made 0755 whatever the umask of the one who installs or packages (Debian's
# packages hold no group-writable folder).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

install(TARGETS ${ZEL_PROGRAMS} RUNTIME DESTINATION ${ZEL_PROGRAM_FOLDER})

# The commands: relative links, so that the tree can be moved (DESTDIR, packages). They are
# made here, in the build folder, and installed as they are (a link is installed as a link),
# so that the install's manifest lists them with the rest.
set(ZEL_COMMAND_LINKS "")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/commands)
foreach(p IN LISTS ZEL_PROGRAMS)
  file(CREATE_LINK "../${ZEL_PROGRAM_FOLDER}/${p}" "${CMAKE_BINARY_DIR}/commands/${p}" SYMBOLIC)
  list(APPEND ZEL_COMMAND_LINKS "${CMAKE_BINARY_DIR}/commands/${p}")
endforeach()
install(FILES ${ZEL_COMMAND_LINKS} DESTINATION bin)

# The desktop entries name the commands by their installed path (made at install time,
# in a folder of their own for each place installed to).
install(CODE "
  set(ZEL_BIN \"\${CMAKE_INSTALL_PREFIX}/bin\")
  string(MD5 place \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(entries \"\")
  foreach(e ${ZEL_DESKTOP_ENTRIES})
    configure_file(\"${CMAKE_SOURCE_DIR}/setup/desktop/\${e}.desktop.in\"
                   \"${CMAKE_BINARY_DIR}/desktop/\${place}/\${e}.desktop\" @ONLY)
    list(APPEND entries \"${CMAKE_BINARY_DIR}/desktop/\${place}/\${e}.desktop\")
  endforeach()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE FILES \${entries})
")

install(FILES setup/mime/tavorix-zel.xml DESTINATION share/mime/packages)
foreach(s IN LISTS ZEL_ICON_SIZES)
  file(GLOB icons ${CMAKE_SOURCE_DIR}/setup/icons/${s}/*.png)
  install(FILES ${icons} DESTINATION share/icons/hicolor/${s}x${s}/apps)
endforeach()
install(FILES setup/udev/60-tavorix-zel-usb.rules DESTINATION lib/udev/rules.d)

# The copyright and the changelog. The package's version has no Debian revision (a native
# package), so its changelog is "changelog.gz", compressed as Debian's tools do (gzip -9n:
# the best compression, no name and no time in the header).
file(STRINGS setup/debian/changelog ZEL_CHANGELOG_HEAD LIMIT_COUNT 1)
string(REGEX REPLACE "^tavorix-zel \\(([^)]*)\\) .*" "\\1" ZEL_CHANGELOG_VERSION "${ZEL_CHANGELOG_HEAD}")
if(NOT ZEL_CHANGELOG_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "setup/debian/changelog: its first entry is not of version ${PROJECT_VERSION}: ${ZEL_CHANGELOG_HEAD}")
endif()
find_program(ZEL_GZIP gzip REQUIRED)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS setup/debian/changelog)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/doc)
execute_process(COMMAND ${ZEL_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/setup/debian/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/doc/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES setup/debian/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION share/doc/tavorix-zel)

# An install into a prefix keeps its own list of what it made, one path a line, in the
# program folder: PREFIX/lib/tavorix-zel/install_manifest.txt, itself the last of them.
# Removing what it lists undoes that install whatever is installed or packaged since (the
# build folder's install_manifest.txt is the last install's or package's: a package's
# names the files under /usr). An install with DESTDIR stages a tree for a package: it
# keeps no list (the package's own tools undo the package). The list is written after
# every other install rule (a call deferred to the end of the top folder).
function(zel_install_own_list)
  install(CODE "set(zel_program_folder ${ZEL_PROGRAM_FOLDER})")
  install(CODE [[
    if("$ENV{DESTDIR}" STREQUAL "")
      set(zel_list "${CMAKE_INSTALL_PREFIX}/${zel_program_folder}/install_manifest.txt")
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${zel_list}")
      list(REMOVE_DUPLICATES CMAKE_INSTALL_MANIFEST_FILES)
      list(JOIN CMAKE_INSTALL_MANIFEST_FILES "\n" zel_text)
      message(STATUS "Installing: ${zel_list}")
      file(WRITE "${zel_list}" "${zel_text}\n")
    endif()
  ]])
endfunction()
cmake_language(DEFER CALL zel_install_own_list)

# The Debian package: installs into /usr; its run-time dependencies come from the
# libraries the programs link (dpkg-shlibdeps), plus what they load at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavorix-zel)
set(CPACK_PACKAGE_VENDOR TAVORIX)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TAVORIX ZEL suite <zel@tavorix.invalid>")
# The summary and the description's lines fit 80 columns (Debian's limit).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ZEL suite of the TAVORIX sound level meters and analysers")
set(CPACK_PACKAGE_DESCRIPTION "ZEL Ziruvav archives, views, edits, prints, exports and plays back the
measurements kept in its .zel files and downloads them from the meters;
ZEL_Meter serves the ZEL-20 analyser (USB or RS232), ZEL_Vevor mirrors its
display, ZEL40 serves the ZEL-40 and RTM6x the RTM-6x meters (RS232).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, not linked: Qt's window-system plugins, the fonts the programs draw
# with; the USB chip's library (ZEL_Meter works without it, over RS232 only) and Qt's
# Polish texts are recommended.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libftdi1-2, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
