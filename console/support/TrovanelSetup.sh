# Sourced by the setup scripts: the two folders TrovanelAdm passes, checked before anything runs.
# Usage of a script: /bin/sh <support>/<script>.sh <install dir> <support dir>
trovanel_fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# An absolute folder without the characters a shell would read (quotes, '$', '`', '\', line ends),
# refused as the monitor manager refuses them in its command files.
trovanel_check_folder() {
  case "$1" in
    /*) ;;
    *) trovanel_fail "'$1' is not an absolute folder" ;;
  esac
  case "$1" in
    *[\"\'\$\`\\]* | *"
"*) trovanel_fail "refused: '$1' holds a quote, '\$', '\`', '\\' or a line end" ;;
  esac
}

[ "$#" -eq 2 ] || trovanel_fail "usage: $(basename "$0") <install dir> <support dir>"
trovanel_check_folder "$1"
trovanel_check_folder "$2"
install_dir=$1
support_dir=$2

# Runs the installation's print service with one option; its output is shown, and trovanel_output
# keeps both its streams. Fails unless it succeeded or its output holds one of the texts that follow
# (outcomes that count as done, such as a service that does not exist for -uninstall).
trovanel_service() {
  service="$install_dir/TrovanelSvc"
  [ -x "$service" ] || trovanel_fail "'$service' not found"
  option=$1
  shift
  if trovanel_output=$("$service" "$option" 2>&1); then
    echo "$trovanel_output"
    return 0
  fi
  for text in "$@"; do
    case "$trovanel_output" in *"$text"*)
      echo "$trovanel_output"
      return 0
      ;;
    esac
  done
  echo "$trovanel_output" >&2
  trovanel_fail "'$service $option' did not succeed"
}
