# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package: cpack -G DEB in a Release build, once it is built,
# makes starwake_VERSION_ARCH.deb of what cmake --install puts under /usr. Its
# run-time dependencies are the shared libraries the executable links,
# found by dpkg-shlibdeps (dpkg-dev).
# Packaging and installing take what the build made, as cmake --install
# does; neither builds on its own (build first, then package).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME starwake)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Starwake developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "networked multiplayer 3D space combat from the DOS era")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The executable is stripped, as a package's must be. Debian keeps games in
# /usr/games: the package takes the executable from the install rule that
# puts it there, which an ordinary install leaves out, and everything else
# from the ordinary rules.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian_games)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(STARWAKE_PACKAGE_MAINTAINER "Starwake developers <starwake@users.noreply.github.com>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${STARWAKE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Up to nine pilots fly one ship each through a periodic region of space full
of drifting planets; the ship slots no pilot takes are flown by computer
drones. One machine is the server and the others connect to it over TCP; a
single machine can also play alone against the drones.
.
This is the game of January 1992 (version 1.3), rebuilt to run natively on
Linux, with its own 320 x 240, 256-colour screen shown in a window.")

include(CPack)
