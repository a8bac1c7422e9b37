# The Debian package: everything `cmake --install` lays out, with the libraries the binary
# needs found by dpkg-shlibdeps, plus what the program needs at run time that no library link
# shows: a General MIDI soundfont, the window's font, Qt's platform plugins for X11 and for
# Wayland (a Wayland-only session has no X server to fall back on), and Qt's own translations,
# which give the toolkit's texts (the buttons of its message boxes) in Brazilian Portuguese.
# The project has no web site or mail address of its own yet: the Homepage and Maintainer
# fields below, and the contact in the copyright file, are stand-ins under example.org.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvelo)
set(CPACK_PACKAGE_VENDOR "The Quarvelo developers")
set(CPACK_PACKAGE_CONTACT "Quarvelo developers <quarvelo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "see and hear the three forms of the minor scale")
# Debian shows each line of the long description as it stands: none may pass 79 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Quarvelo shows the natural, harmonic and melodic minor scales in each of
the fifteen minor keys, as grids of Portuguese note names laid out by
semitone under the names or numbers of the scale degrees, and plays each
form on a piano. For music students and their teachers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Upstream version 1.0, first Debian revision: a package with a Debian revision carries its
# Debian changelog as changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quarvelo.example.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(quarvelo_run_time_depends
    "timgm6mb-soundfont | sf2-soundfont-gm"
    fonts-liberation
    qt6-qpa-plugins
    qt6-wayland
    qt6-translations-l10n
)
list(JOIN quarvelo_run_time_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_STRIP_FILES ON)
# Stripping keeps the compiler's version notes; Debian's own packages drop them, as dh_strip does.
set(quarvelo_package_strip ${CMAKE_BINARY_DIR}/QuarveloPackageStrip.cmake)
file(CONFIGURE OUTPUT ${quarvelo_package_strip} CONTENT [[
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}@CPACK_PACKAGING_INSTALL_PREFIX@/bin/*")
foreach(program IN LISTS programs)
    execute_process(
        COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note "${program}"
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
]] @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${quarvelo_package_strip})
include(CPack)
