# Debian packages of the two install components: `cpack -G DEB` in a build folder makes
# trovanel-client_<version>_<arch>.deb and trovanel-server_<version>_<arch>.deb (the version with its
# build part: cmake/PackageVersion.cmake). The libraries' packages come from dpkg-shlibdeps; the
# packages named here are those loaded or run by name (the remote-desktop client that loads the
# plug-ins, the ODBC driver of the archive, the programs the service starts).
set(packaging ${PROJECT_SOURCE_DIR}/cmake/packaging)
foreach(component client server)
  install(FILES ${packaging}/copyright DESTINATION share/doc/trovanel-${component} COMPONENT ${component})
  # Debian wants the changelog compressed, without a time stamp.
  set(changelog ${CMAKE_BINARY_DIR}/packaging/${component}/changelog.gz)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/${component})
  execute_process(COMMAND gzip -9nc ${packaging}/changelog OUTPUT_FILE ${changelog})
  install(FILES ${changelog} DESTINATION share/doc/trovanel-${component} COMPONENT ${component})
endforeach()
# A short manual page per program (what its --help says), compressed as Debian wants them.
foreach(page TrovanelTray.1 TrovanelTrayForPlugIn.1 TrovanelClientPackageForICA.1 TrovanelGatewayICA.1
             TrovanelSvc.8 TrovanelAdm.8 TrovanelFirstRun.8)
  string(REGEX MATCH "[18]$" section ${page})
  set(component client)
  if(section STREQUAL 8)
    set(component server)
  endif()
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${component}/${page}.gz)
  execute_process(COMMAND gzip -9nc ${packaging}/man/${page} OUTPUT_FILE ${compressed})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging}/man/${page})
  install(FILES ${compressed} DESTINATION share/man/man${section} COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME trovanel)
set(CPACK_PACKAGE_VENDOR Brevok)
# The release; cpack adds the build part of the source folder's commit (cmake/PackageVersion.cmake).
set(CPACK_TROVANEL_RELEASE ${TROVANEL_VERSION})
set(CPACK_TROVANEL_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageVersion.cmake)
set(CPACK_PACKAGE_VERSION ${TROVANEL_VERSION})
set(CPACK_PACKAGE_CONTACT "Brevok <contact@brevok.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.brevok.com)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME trovanel-client)
# The synopsis, then the long description (CPack indents its lines).
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "printing client of remote-desktop sessions
The device's part of Trovanel: the print agent in FreeRDP 2 channel plug-ins
(xfreerdp /vc:trovnl), the tray program that shows the print state and edits
the client options, and the ICA drivers with their installers.")
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "libfreerdp-client2-2, freerdp2-x11 | freerdp2-wayland, xdg-utils")
set(CPACK_DEBIAN_CLIENT_PACKAGE_CONTROL_EXTRA ${packaging}/client/conffiles ${packaging}/client/prerm)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME trovanel-server)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "print service of remote-desktop sessions
The session host's part of Trovanel: the print service TrovanelSvc, its
administration console and setup TrovanelAdm, and the setup's support
scripts. The package installs and starts the service as the setup does;
a purge removes its machine folders.")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "unixodbc, odbcinst, libsqliteodbc, cups-client, ghostscript, xdg-utils")
set(CPACK_DEBIAN_SERVER_PACKAGE_RECOMMENDS "cups, stunnel4")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${packaging}/server/postinst ${packaging}/server/prerm
  ${packaging}/server/postrm)
include(CPack)

# The components installed into folders of the test; the packages checked with dpkg-deb and lintian and
# left in the build folder, where the print road takes the client package's plug-in (label rdp, alone).
if(TROVANEL_TESTS)
  set(packages_test ${PROJECT_SOURCE_DIR}/cmake/tests/packages_test.py)
  set(packages_out ${CMAKE_BINARY_DIR}/packages-test)
  add_test(NAME InstallComponents COMMAND /usr/bin/python3 ${packages_test} components --build ${CMAKE_BINARY_DIR})
  add_test(NAME DebianPackages COMMAND /usr/bin/python3 ${packages_test} packages --build ${CMAKE_BINARY_DIR}
    --out ${packages_out})
  add_test(NAME PackageVersion COMMAND /usr/bin/python3 ${packages_test} version)
  set_tests_properties(InstallComponents DebianPackages PackageVersion PROPERTIES LABELS integration
    SKIP_RETURN_CODE 77)
  set_tests_properties(DebianPackages PROPERTIES FIXTURES_SETUP trovanel_packages TIMEOUT 2400)
  # The server package in a booted Debian 12 root (its root kept in the build folder for the next runs).
  add_test(NAME ServerPackageUnderSystemd COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/tests/nspawn_test.py
    --packages ${packages_out} --cache ${CMAKE_BINARY_DIR}/nspawn-root)
  set_tests_properties(ServerPackageUnderSystemd PROPERTIES LABELS integration SKIP_RETURN_CODE 77 TIMEOUT 1200
    FIXTURES_REQUIRED trovanel_packages)
  add_test(NAME PrintRoadFromClientPackage COMMAND /usr/bin/python3
    ${PROJECT_SOURCE_DIR}/client/frontends/tsTrovanel/tests/road/print_road.py
    --plugin ${packages_out}/trovanel-client/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/freerdp2/libtrovnl-client.so
    --host $<TARGET_FILE:RoadHost>)
  set_tests_properties(PrintRoadFromClientPackage PROPERTIES LABELS rdp RUN_SERIAL TRUE TIMEOUT 300
    SKIP_RETURN_CODE 77 FIXTURES_REQUIRED trovanel_packages)
endif()
