# The order of the libraries: a library may link and include only libraries of a lower layer.
# Rows: target, its folder (whose sources are checked for includes; "-" for none), layer.
set(TROVANEL_LAYERS
  "trovanel_platform     platform               0"
  "trovanel_testsupport  -                      0"
  "trovanel_log          commonlibcpp/log       1"
  "trovanel_log_window   commonlibcpp/logwindow 2"
  "trovanel_base         commonlibcpp/base      2"
  "trovanel_net          commonlibcpp/net       3"
  "trovanel_ads          commonlibcpp/ads       3"
  "trovanel_odbc         commonlibcpp/odbc      3"
  "trovanel_sockz_testpeer -                    4"
  "trovanel_settings     productcommon/settings 4"
  "trovanel_svc_testsupport service/program/tests/support 5"
  "trovanel_common       productcommon/common   5"
  "trovanel_controls     productcommon/controls 6"
  "trovanel_svc_archive  service/archive        6"
  "trovanel_svc_jobs     service/jobs           6"
  "trovanel_svc_printers service/printers       6"
  "trovanel_svc_tunnel   service/tunnel         6"
  "trovanel_svc_session  service/session        7"
  "trovanel_svc_mobile   service/mobile         8"
  "trovanel_svc_program  service/program        9"
  "trovanel_agent        client/agent           6"
  "trovanel_client_dialogs client/dialogs      7"
  "trovanel_console_config console/config       6"
  "trovanel_console_channel console/channel     7"
  "trovanel_console_ui   console/ui             8"
  "trovanel_frontends    client/frontends/common 7"
  "trovanel_tsplugin     client/frontends/tsTrovanel 8"
  # The road test's session program drives the console's page logic as well as the channel.
  "RoadHost              client/frontends/tsTrovanel/tests/road 9"
  "trovanel_tsgateway    client/frontends/tsTrovanelG 8"
  "trovanel_icagateway   client/frontends/vdTrvnlG 8"
  "trovanel_installers   client/installers      7"
  "trovanel_tray         client/tray            8"
  "trovanel_console_setup console/setup         7"
)

# Every trovanel_* library of the tree with the libraries of ours it links directly, one line each:
# "<target>;<linked>;<linked>...". Written at configure time for the LinkOrder test.
function(trovanel_write_link_graph file)
  set(lines "")
  trovanel_collect_libraries(${PROJECT_SOURCE_DIR} libraries)
  foreach(target ${libraries})
    get_target_property(type ${target} TYPE)
    set(links "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      if(type STREQUAL "INTERFACE_LIBRARY" AND property STREQUAL "LINK_LIBRARIES")
        continue()
      endif()
      get_target_property(linked ${target} ${property})
      foreach(item ${linked})
        if(item MATCHES "^trovanel_" AND NOT item IN_LIST links)
          list(APPEND links ${item})
        endif()
      endforeach()
    endforeach()
    string(APPEND lines "${target};${links}\n")
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()

function(trovanel_collect_libraries directory out)
  set(found "")
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(target MATCHES "^trovanel_" AND type MATCHES "_LIBRARY$")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    trovanel_collect_libraries(${child} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
