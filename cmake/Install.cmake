# `cmake --install <build> --prefix <p>` installs both components; `--component client` only what a
# device needs, `--component server` only the session host's part. client: the remote-desktop plug-ins
# in FreeRDP 2's add-in folder of <p> (/usr/lib/<arch>/freerdp2 for the prefix /usr), the tray programs
# and the ICA installers in <p>/bin (the plug-ins look for the tray there), the ICA drivers in
# <p>/lib/trovanel/ica (the ICA installers carry their own copies into the ICA client's folder), the tray's
# menu entry and its session autostart entry. server: the print service and the console in <p>/bin (the
# setup's installation folder, where the setup scripts find TrovanelSvc), ./run.sh's first-run helper in
# <p>/lib/trovanel and the setup's support folder in <p>/share/trovanel/support. Resources are embedded in
# the programs. Machine state is never installed: it lives under TROVANEL_ROOT.
install(TARGETS TrovanelTray TrovanelTrayForPlugIn TrovanelClientPackageForICA TrovanelGatewayICA
  RUNTIME DESTINATION bin COMPONENT client)
install(TARGETS tsTrovanel vwTrovanel tsTrovanelG LIBRARY DESTINATION lib/${CMAKE_LIBRARY_ARCHITECTURE}/freerdp2
  COMPONENT client)
# The ICA drivers are modules of the ICA client, not libraries of the linker's path (lib/trovanel/ica: a
# package's libraries directly below lib/trovanel would get ldconfig calls for nothing).
install(TARGETS vdTrvnlN vdTrvnlG vdDlvneN LIBRARY DESTINATION lib/trovanel/ica COMPONENT client)
install(FILES cmake/packaging/trovanel-tray.desktop DESTINATION share/applications COMPONENT client)
# The session autostart entry belongs in the system's configuration folder: /etc/xdg/autostart for the
# prefix /usr (as GNUInstallDirs puts /usr's configuration in /etc), <p>/etc/xdg/autostart for any other.
# Worked out at install time, as the prefix may be given only then (--prefix, a package's staging).
install(CODE "set(trovanel_autostart \"${PROJECT_SOURCE_DIR}/cmake/packaging/trovanel-tray-autostart.desktop\")"
  COMPONENT client)
install(CODE [[
  set(trovanel_config "${CMAKE_INSTALL_PREFIX}/etc")
  if(CMAKE_INSTALL_PREFIX MATCHES "/usr/?$")
    string(REGEX REPLACE "/usr/?$" "/etc" trovanel_config "${CMAKE_INSTALL_PREFIX}")
  endif()
  file(INSTALL "${trovanel_autostart}" DESTINATION "${trovanel_config}/xdg/autostart" RENAME trovanel-tray.desktop)
]] COMPONENT client)

install(TARGETS TrovanelSvc TrovanelAdm RUNTIME DESTINATION bin COMPONENT server)
install(TARGETS TrovanelFirstRun RUNTIME DESTINATION lib/trovanel COMPONENT server)
install(DIRECTORY console/support/ DESTINATION share/trovanel/support USE_SOURCE_PERMISSIONS COMPONENT server)

include(cmake/Packages.cmake)
