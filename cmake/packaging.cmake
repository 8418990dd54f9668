# Installing the program the way a Linux desktop expects (GNUInstallDirs), and
# the two release artefacts CPack makes from it: a Debian package and the
# portable folder (a .tar.gz) that the update feed serves.
#
#   cmake --install build/dev --prefix /tmp/stage     # the install tree
#   cmake --build --preset release --target package  # both artefacts (build/release/packages)
include(GNUInstallDirs)

set(KESTRUNE_APP_ID app.kestrune.desktop)
set(KESTRUNE_PACKAGE_NAME kestrune-desktop)
# Where the install-kind marker of the Debian package goes (/usr/lib/kestrune);
# the portable folder has its marker at the top.
set(KESTRUNE_PRIVATE_DIR lib/kestrune)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(_generated ${CMAKE_BINARY_DIR}/packaging)

# Generated files: the manual page with this version (gzip -n: no time stamp,
# so the package is reproducible), and the Debian changelog.
configure_file(${_packaging}/kestrune.1.in ${_generated}/kestrune.1 @ONLY)
configure_file(${_packaging}/debian/changelog.in ${_generated}/changelog @ONLY)
foreach(_doc kestrune.1 changelog)
  add_custom_command(OUTPUT ${_generated}/${_doc}.gz
                     COMMAND gzip -9nc ${_generated}/${_doc} > ${_generated}/${_doc}.gz
                     DEPENDS ${_generated}/${_doc} VERBATIM)
endforeach()
add_custom_target(kestrune_packaging_docs ALL DEPENDS ${_generated}/kestrune.1.gz ${_generated}/changelog.gz)

# Everything both artefacts have (component "program", the default one).
install(TARGETS kestrune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${_packaging}/${KESTRUNE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
install(FILES ${_packaging}/${KESTRUNE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)
install(FILES ${_generated}/kestrune.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
# The icon at every size we have, in the hicolor theme, plus the scalable drawing.
foreach(_icon 32x32 128x128 128x128@2x)
  string(REPLACE "@2x" "@2" _theme_dir ${_icon})
  install(FILES ${_packaging}/icons/${_icon}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_theme_dir}/apps
          RENAME ${KESTRUNE_APP_ID}.png COMPONENT program)
endforeach()
install(FILES ${_packaging}/icons/${KESTRUNE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)
# The tray's idle icon for panels that draw symbolic icons in their own colour.
install(FILES ${_packaging}/icons/kestrune-symbolic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)

# Only in the Debian package: its documents and its install kind.
file(WRITE ${_generated}/deb/install-kind "deb")
install(FILES ${_packaging}/debian/copyright ${_generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KESTRUNE_PACKAGE_NAME} COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${_generated}/deb/install-kind DESTINATION ${KESTRUNE_PRIVATE_DIR} COMPONENT deb EXCLUDE_FROM_ALL)

# Only in the portable folder: a README and its install kind, at the top.
file(WRITE ${_generated}/portable/install-kind "portable")
install(FILES ${_packaging}/portable/README ${_generated}/portable/install-kind
        DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)

# ---- CPack ----
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME ${KESTRUNE_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kestrune)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion of the Kestrune time-tracking service")
set(CPACK_PACKAGE_CONTACT "Kestrune <desktop@kestrune.com>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGE_FILE_NAME ${KESTRUNE_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
# One package per generator, each with its own components (see the project config file).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_generator.cmake)

# The portable folder: one directory named after the file (set in the project config file).

# The Debian package.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://app.kestrune.com/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs WebKit starts for its web content sandbox, which dpkg-shlibdeps
# cannot see; CPack adds the libraries it finds after these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; the synopsis line is CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kestrune Desktop shows the Kestrune time-tracking and invoicing service in a
window of its own, mirrors the running timer in the tray (where one click
stops it), keeps a small timer window a click or a global shortcut away,
hands sign-in over to the system browser and starts quietly at login.")

include(CPack)
