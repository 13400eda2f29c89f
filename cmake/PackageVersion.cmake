# Run by cpack (CPACK_PROJECT_CONFIG_FILE): the packages' version is the release's with a build part that
# grows with every commit, so that dpkg and apt tell two builds apart and offer the later one as an
# upgrade: <release>+git<N>, N the commits of the source folder's HEAD (git rev-list --count HEAD). A
# shallow clone cannot count them: +git0.<HEAD's commit time, seconds since 1970>, below every counted
# build; a source folder without git history gives +git0. Each is above the plain release, the version
# of the earlier packages. A checkout of another account's (root's cpack in a user's clone) is counted
# too: git is told it is safe for these calls alone, nothing written to a git configuration. Where git
# gives no number, the version is +git0 and a warning names git's error. The programs' own version
# texts stay the release's.
set(source ${CPACK_TROVANEL_SOURCE_DIR})
set(build +git0)
if(EXISTS ${source}/.git)
  # git compares safe.directory with the checkout's real path.
  file(REAL_PATH ${source} real)
  set(git git -c safe.directory=${real} -C ${source})
  execute_process(COMMAND ${git} rev-parse --is-shallow-repository OUTPUT_VARIABLE shallow
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(question rev-list --count HEAD)
  set(prefix +git)
  if(NOT shallow STREQUAL "false")
    set(question log -1 --format=%ct HEAD)
    set(prefix +git0.)
  endif()
  execute_process(COMMAND ${git} ${question} RESULT_VARIABLE result OUTPUT_VARIABLE number
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE error ERROR_STRIP_TRAILING_WHITESPACE)
  if(number MATCHES "^[0-9]+$")
    set(build ${prefix}${number})
  else()
    if(NOT error)
      set(error ${result})
    endif()
    message(WARNING "The packages' version is ${CPACK_TROVANEL_RELEASE}+git0, below every counted build: "
                    "git counts no commits in ${source} (${error})")
  endif()
endif()
set(CPACK_PACKAGE_VERSION ${CPACK_TROVANEL_RELEASE}${build})
