# cpack -G DEB (in the build folder): the install under /usr as a Debian package, and its
# debugging symbols as a package of their own (velmora-frissel-dbgsym, a .ddeb): the package's
# commands are stripped. Its dependencies are the Debian packages of the shared libraries the
# commands link (dpkg-shlibdeps finds them). The icons in /etc/xdg/velmora-frissel are
# configuration files, so dpkg asks before replacing one an administrator changed.
set(CPACK_PACKAGE_NAME velmora-frissel)
set(CPACK_PACKAGE_VERSION 2.11)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_VENDOR "the Velmora team and the Frissel team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "star field and falling snow on a desktop of their own")
# Lines of at most 80 columns, as Debian's descriptions take them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Two desktop toys and the host desktop they run on. Velmora flies a star field
towards the viewer across the backdrop; Frissel lets snow fall on it, drift in
the wind and settle on windows and icons. Both run on workbench, in a window of
their own or behind the windows of an X11 or Wayland desktop, and each is
configured by the tool types of its icon.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "the Velmora and Frissel teams <packages@velmora-frissel.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Installed with DESTDIR, so that the pages and entries name /usr and not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_FILE_NAME velmora-frissel)

set(package_files ${CMAKE_BINARY_DIR}/package)
file(WRITE ${package_files}/conffiles.new
     "/etc/xdg/velmora-frissel/frissel.info\n/etc/xdg/velmora-frissel/velmora.info\n")
file(COPY_FILE ${package_files}/conffiles.new ${package_files}/conffiles ONLY_IF_DIFFERENT)
file(REMOVE ${package_files}/conffiles.new)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_files}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The package's own change log, compressed into the staging folder before it is packed.
set(CPACK_VELMORA_FRISSEL_CHANGELOG ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_changelog.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_debug_symbols.cmake)
include(CPack)
