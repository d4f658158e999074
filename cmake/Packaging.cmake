# The Debian package of the Linux program: `cpack` in the build folder (or the `package` target)
# writes zelkvoice_<version>_amd64.deb with the program, its launcher, its icons and its papers.
set(ZELK_PACKAGE_MAINTAINER "ZelkVoice <support@zelkvoice.app>" CACHE STRING
  "Maintainer field (name and e-mail address) of the Debian package")

set(zelk_package_sources ${PROJECT_SOURCE_DIR}/packaging/linux)
set(zelk_package_docs share/doc/zelkvoice)

install(TARGETS zelkvoice RUNTIME DESTINATION bin)
# The window library, which the program loads from ../lib/zelkvoice/window when it becomes the
# running instance (program/window_library.h): a private library, no SONAME, not on the loader's
# path, and one folder down so that cpack adds no ldconfig call to the maintainer scripts.
install(TARGETS zelk_window LIBRARY DESTINATION lib/zelkvoice/window PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
  WORLD_READ)
# The web process extension, where the program looks for it from /usr/bin: ../lib/zelkvoice/web-extension.
install(TARGETS zelk_web_extension LIBRARY DESTINATION lib/zelkvoice/web-extension PERMISSIONS OWNER_READ OWNER_WRITE
  GROUP_READ WORLD_READ)
# The launcher also opens zelkvoice: links; it has the same name as the launcher the program
# writes for its user at the first start, so that one replaces it in the menu instead of doubling it.
install(FILES ${zelk_package_sources}/ZelkVoice.desktop DESTINATION share/applications)
foreach(size 16 32 48 64 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/zelkvoice-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME zelkvoice.png)
endforeach()
install(FILES ${zelk_package_sources}/copyright DESTINATION ${zelk_package_docs})
# Keeps the instance port out of the range handed out to outgoing connections (read at boot); the
# postinst script applies it at once. Under /etc, so it is the admin's to change (a conffile). Both
# name the port (ZELK_INSTANCE_PORT) and are configured into the build folder.
set(zelk_package_build ${CMAKE_BINARY_DIR}/packaging)
configure_file(${zelk_package_sources}/50-zelkvoice.conf.in ${zelk_package_build}/configured/50-zelkvoice.conf @ONLY)
configure_file(${zelk_package_sources}/postinst.in ${zelk_package_build}/configured/postinst @ONLY)
install(FILES ${zelk_package_build}/configured/50-zelkvoice.conf DESTINATION /etc/sysctl.d)

# Debian wants the changelog and the manual pages compressed as far as gzip goes and without a
# time stamp (-n), so the same text always gives the same bytes.
find_program(ZELK_GZIP gzip REQUIRED)
set(zelk_package_gzipped "")
function(zelk_install_gzipped source copy destination)
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${ZELK_GZIP} -9 -n -f ${copy}
    DEPENDS ${source}
    VERBATIM)
  install(FILES ${copy}.gz DESTINATION ${destination})
  set(zelk_package_gzipped ${zelk_package_gzipped} ${copy}.gz PARENT_SCOPE)
endfunction()

zelk_install_gzipped(${zelk_package_sources}/changelog ${zelk_package_build}/changelog ${zelk_package_docs})
# The manual page in English where man looks first, and in German for German locales.
configure_file(${zelk_package_sources}/zelkvoice.1.in ${zelk_package_build}/configured/en/zelkvoice.1 @ONLY)
configure_file(${zelk_package_sources}/zelkvoice.de.1.in ${zelk_package_build}/configured/de/zelkvoice.1 @ONLY)
zelk_install_gzipped(${zelk_package_build}/configured/en/zelkvoice.1 ${zelk_package_build}/man/en/zelkvoice.1
  share/man/man1)
zelk_install_gzipped(${zelk_package_build}/configured/de/zelkvoice.1 ${zelk_package_build}/man/de/zelkvoice.1
  share/man/de/man1)
add_custom_target(zelk_package_documents ALL DEPENDS ${zelk_package_gzipped})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelkvoice)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ZelkVoice)
set(CPACK_PACKAGE_CONTACT ${ZELK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion app for the ZelkVoice proximity voice chat")
# One paragraph in German, one in English; lines of at most 80 characters for a terminal.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Begleit-App für den ortsbezogenen Sprachchat ZelkVoice: sie zeigt die Web-App"
  "in einem eigenen Fenster und bringt Push-to-Talk-Tasten, die auch im Spiel"
  "funktionieren, Kopplungslinks mit zelkvoice: und eine lokale Brücke für die"
  "Seiten im Spiel."
  ""
  "Desktop companion for the ZelkVoice proximity voice chat: it shows the web app"
  "in a window of its own and adds push-to-talk keys that work while the game has"
  "the focus, zelkvoice: pairing links and a local bridge for the in-game pages.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZELK_SERVICE_ORIGIN}/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Links that leave the service open in the system browser through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${zelk_package_build}/configured/postinst ${zelk_package_sources}/conffiles)
set(CPACK_STRIP_FILES ON)
# Read by cpack itself: it refuses a package whose changelog does not begin with this version.
set(CPACK_ZELK_CHANGELOG ${zelk_package_sources}/changelog)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageChecks.cmake)
# Folders in the package are 0755 whatever the umask of whoever builds it.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageFolders.cmake)
include(CPack)
