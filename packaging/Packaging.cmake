# Installation and packages: `cmake --build build --target package` makes a .deb and a .tar.gz
# that install the LV2 bundle in /usr/lib/lv2, the VST3 bundle in /usr/lib/vst3, the standalone
# app as `larkspur` and the tools in /usr/bin, and the README, licence and copyright in
# /usr/share/doc/larkspur.

include(GNUInstallDirs)

set(LARKSPUR_ARTEFACTS "${PROJECT_BINARY_DIR}/Larkspur_artefacts/$<CONFIG>")

install(DIRECTORY "${LARKSPUR_ARTEFACTS}/LV2/Larkspur.lv2"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/lv2" USE_SOURCE_PERMISSIONS COMPONENT plugins)
install(DIRECTORY "${LARKSPUR_ARTEFACTS}/VST3/Larkspur.vst3"
  DESTINATION "${CMAKE_INSTALL_LIBDIR}/vst3" USE_SOURCE_PERMISSIONS COMPONENT plugins)
install(PROGRAMS "${LARKSPUR_ARTEFACTS}/Standalone/Larkspur"
  DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME larkspur COMPONENT plugins)
install(TARGETS larkspur-render larkspur-screenshot
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT plugins)

# CPack strips installed targets only; the plug-in bundles and the app are copied as files.
if(CMAKE_STRIP)
  install(CODE "
    foreach(binary
        \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/larkspur\"
        \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/lv2/Larkspur.lv2/libLarkspur.so\"
        \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/vst3/Larkspur.vst3/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux/Larkspur.so\")
      if(EXISTS \"\$ENV{DESTDIR}\${binary}\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${binary}\")
      endif()
    endforeach()" COMPONENT plugins)
endif()

set(LARKSPUR_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/larkspur")
install(FILES README.md "${CMAKE_CURRENT_LIST_DIR}/copyright"
  DESTINATION "${LARKSPUR_DOC_DIR}" COMPONENT plugins)
# Debian keeps the package's changelog compressed beside the copyright file.
set(LARKSPUR_CHANGELOG_GZ "${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz")
add_custom_command(OUTPUT "${LARKSPUR_CHANGELOG_GZ}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/packaging"
  COMMAND gzip -9 -n -c "${CMAKE_CURRENT_LIST_DIR}/changelog" > "${LARKSPUR_CHANGELOG_GZ}"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/changelog" VERBATIM)
add_custom_target(larkspur-changelog ALL DEPENDS "${LARKSPUR_CHANGELOG_GZ}")
install(FILES "${LARKSPUR_CHANGELOG_GZ}" DESTINATION "${LARKSPUR_DOC_DIR}" COMPONENT plugins)
# The bundled example, for larkspur-render --config and larkspur-screenshot --config.
install(FILES examples/example.args DESTINATION "${LARKSPUR_DOC_DIR}/examples" COMPONENT plugins)

# The manual pages, compressed as Debian keeps them.
foreach(page larkspur larkspur-render larkspur-screenshot)
  set(page_gz "${PROJECT_BINARY_DIR}/packaging/${page}.1.gz")
  add_custom_command(OUTPUT "${page_gz}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/packaging"
    COMMAND gzip -9 -n -c "${CMAKE_CURRENT_LIST_DIR}/man/${page}.1" > "${page_gz}"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/man/${page}.1" VERBATIM)
  list(APPEND LARKSPUR_MAN_PAGES "${page_gz}")
endforeach()
add_custom_target(larkspur-man-pages ALL DEPENDS ${LARKSPUR_MAN_PAGES})
install(FILES ${LARKSPUR_MAN_PAGES} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT plugins)

set(CPACK_PACKAGE_NAME "larkspur")
set(CPACK_PACKAGE_VENDOR "Larkspur")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Larkspur developers <maintainers@users.noreply.c-seed-fdc64828.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI step sequencer instrument plug-in (LV2, VST3, standalone)")
set(CPACK_PACKAGE_DESCRIPTION
  "Larkspur plays the keys you hold through five step grids, in time with the\n host's transport. Each grid has 2 to 32 steps with their own lengths,\n velocities, octave, shuffle, delay and MIDI channel. The notes go to the host,\n to a small built-in sine synth and optionally to a system MIDI port. This\n package holds the LV2 and VST3 plug-ins, the standalone app and the\n command-line render tool.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps sees only what the linker linked. The framework opens the X libraries itself
# (dlopen) for the first window or drawing: the app, the plug-ins' editors, larkspur-screenshot.
# Without libX11 and libXext it crashes; libXcursor, libXinerama and libXrandr give it the
# cursors and the screens' layout. It finds the fonts through
# fontconfig's fonts.conf (read as a file, not through the library) and takes DejaVu Sans when
# no font it prefers is there. JACK is opened when the app starts, and the app runs on ALSA
# without it; libXss only if a program asks to hold off the screen saver, which ours never do.
# A file chooser of the desktop's own look needs zenity or kdialog; without either the app
# shows the framework's own. scripts/check-package.sh checks that every library the programs
# name is one of these or of the linked ones.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, fontconfig-config, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libxss1, zenity | kdialog")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://larkspur-audio.org/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_ARCHIVE_FILE_NAME "larkspur-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")

include(CPack)
