# Installing the game: the program, its files under share/melkey/ (where it
# looks for them, beside ../bin), a desktop entry, the icon in the hicolor
# theme, the AppStream metainfo and a manual page, in the standard places; and a .deb made
# from the same rules (cpack -G DEB).
include(GNUInstallDirs)

set(MELKEY_APP_ID org.melkey.Melkey)
set(MELKEY_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging/linux")

install(TARGETS melkey RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Stripped of the compilers' notes too, as Debian strips its programs.
find_program(MELKEY_STRIP strip)
if(MELKEY_STRIP)
    install(CODE "execute_process(COMMAND \"${MELKEY_STRIP}\" --remove-section=.comment --remove-section=.note
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/melkey\")")
endif()
# share/melkey must stay ../share/melkey seen from the program. The fonts'
# licences are documentation, kept with the others.
install(DIRECTORY "${CMAKE_SOURCE_DIR}/assets/" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/melkey
        PATTERN "*.LICENSE.txt" EXCLUDE)
install(DIRECTORY "${CMAKE_SOURCE_DIR}/assets/fonts/" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/melkey/fonts
        FILES_MATCHING PATTERN "*.LICENSE.txt")
# Why the package keeps its own fonts, and one tag about machine code.
install(FILES "${MELKEY_PACKAGING_DIR}/lintian-overrides" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME melkey)
install(FILES "${MELKEY_PACKAGING_DIR}/${MELKEY_APP_ID}.desktop"
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
configure_file("${MELKEY_PACKAGING_DIR}/${MELKEY_APP_ID}.metainfo.xml"
               "${CMAKE_BINARY_DIR}/packaging/${MELKEY_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/${MELKEY_APP_ID}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
# Drawn by tools/make_icon.py, one picture per size.
install(DIRECTORY "${MELKEY_PACKAGING_DIR}/icons/hicolor" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons)
# Debian asks every package for its copyright and its changelog, the latter
# compressed at the highest level and without a time stamp.
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
    COMMAND gzip -9 -n -c "${MELKEY_PACKAGING_DIR}/changelog" > "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
    DEPENDS "${MELKEY_PACKAGING_DIR}/changelog"
    VERBATIM)
# The manual page, in the games section, compressed the same way.
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/packaging/melkey.6.gz"
    COMMAND gzip -9 -n -c "${MELKEY_PACKAGING_DIR}/melkey.6" > "${CMAKE_BINARY_DIR}/packaging/melkey.6.gz"
    DEPENDS "${MELKEY_PACKAGING_DIR}/melkey.6"
    VERBATIM)
add_custom_target(melkey_packaging_docs ALL
    DEPENDS "${CMAKE_BINARY_DIR}/packaging/changelog.gz" "${CMAKE_BINARY_DIR}/packaging/melkey.6.gz")
install(FILES "${CMAKE_BINARY_DIR}/packaging/melkey.6.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# With the format of --script's files, which --help points to.
install(FILES "${MELKEY_PACKAGING_DIR}/copyright" "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
              "${CMAKE_SOURCE_DIR}/docs/script-format.md"
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/melkey)

set(CPACK_PACKAGE_NAME melkey)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "The Melkey developers <support@melkey.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "toy piano for children, with ten nursery songs to learn")
# One string: set() with several would join them with ";", which would start
# every line of the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A one-octave toy piano for small children, played with a click or a touch.\n\
Ten nursery songs each have a guided lesson, in which the next note's key\n\
is lit, and a demonstration that plays the song by itself; a free piano\n\
plays any key at any time.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY melkey)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": Debian keeps that section's programs in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# No Homepage field: the game has no web page of its own yet.
# The menu's e-mail and store buttons open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
# The library packages the program links against, found by dpkg-shlibdeps,
# and aubio's, which it opens when listening starts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libaubio5")
# Stripped, as Debian ships programs.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
