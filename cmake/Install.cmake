# `cmake --install <build> --prefix <p>`: the programs in <p>/bin (the setup's installation folder,
# where the setup scripts find TrovanelSvc), the remote-desktop plug-ins in FreeRDP 2's add-in folder
# of <p> (/usr/lib/<arch>/freerdp2 for the prefix /usr), the other front-end modules in
# <p>/lib/trovanel (with ./run.sh's first-run helper), and the setup's support folder in
# <p>/share/trovanel/support. Resources are embedded in the programs. Machine state is never installed: it lives under TROVANEL_ROOT.
install(TARGETS TrovanelSvc TrovanelAdm TrovanelTray TrovanelTrayForPlugIn TrovanelClientPackageForICA
  TrovanelGatewayICA RUNTIME DESTINATION bin)
install(TARGETS tsTrovanel tsTrovanelG LIBRARY DESTINATION lib/${CMAKE_LIBRARY_ARCHITECTURE}/freerdp2)
install(TARGETS vwTrovanel vdTrvnlN vdTrvnlG vdDlvneN LIBRARY DESTINATION lib/trovanel)
install(TARGETS TrovanelFirstRun RUNTIME DESTINATION lib/trovanel)
install(DIRECTORY console/support/ DESTINATION share/trovanel/support USE_SOURCE_PERMISSIONS)
