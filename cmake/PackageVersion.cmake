# Run by cpack (CPACK_PROJECT_CONFIG_FILE): the packages' version is the release's with a build part that
# grows with every commit, so that dpkg and apt tell two builds apart and offer the later one as an
# upgrade: <release>+git<N>, N the commits of the source folder's HEAD (git rev-list --count HEAD). A
# shallow clone cannot count them: +git0.<HEAD's commit time, seconds since 1970>, below every counted
# build; a source folder without git history gives +git0. Each is above the plain release, the version
# of the earlier packages. The programs' own version texts stay the release's.
set(source ${CPACK_TROVANEL_SOURCE_DIR})
set(build +git0)
if(EXISTS ${source}/.git)
  execute_process(COMMAND git -C ${source} rev-parse --is-shallow-repository OUTPUT_VARIABLE shallow
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(question rev-list --count HEAD)
  set(prefix +git)
  if(NOT shallow STREQUAL "false")
    set(question log -1 --format=%ct HEAD)
    set(prefix +git0.)
  endif()
  execute_process(COMMAND git -C ${source} ${question} OUTPUT_VARIABLE number OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  if(number MATCHES "^[0-9]+$")
    set(build ${prefix}${number})
  endif()
endif()
set(CPACK_PACKAGE_VERSION ${CPACK_TROVANEL_RELEASE}${build})
