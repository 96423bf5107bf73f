# Scratch files and directories of a bash script, removed when the script ends, however it
# ends (but for SIGKILL): on success, on a failed command under `set -e`, on HUP, INT or
# TERM. Only what the script made itself goes: a WINEPREFIX the caller set stays.
#
#   . tools/scratch.sh
#   scratch_dir VAR NAME     VAR = a new directory ${TMPDIR:-/tmp}/NAME.XXXXXX
#   scratch_file VAR NAME    VAR = a new empty file there
#   scratch_wineprefix       export WINEPREFIX: the caller's, else a scratch directory whose
#                            wineserver is stopped before the directory goes
#
# The script keeps its exit status (128 + the signal's number after a signal).

_scratch_paths=()
_scratch_wineprefix=

_scratch_make() {
  local var=$1 path
  shift
  path=$(mktemp "$@")
  _scratch_paths+=("$path")
  printf -v "$var" '%s' "$path"
}
scratch_dir() { _scratch_make "$1" -d "${TMPDIR:-/tmp}/$2.XXXXXX"; }
scratch_file() { _scratch_make "$1" "${TMPDIR:-/tmp}/$2.XXXXXX"; }

scratch_wineprefix() {
  if [ -z "${WINEPREFIX:-}" ]; then
    scratch_dir WINEPREFIX data5813-wine
    _scratch_wineprefix=$WINEPREFIX
  fi
  export WINEPREFIX
}

_scratch_cleanup() {
  local status=$?
  set +e
  # The prefix's wineserver (and any wine process left in it) ends first, so that nothing
  # writes into the directory while it goes.
  if [ -n "$_scratch_wineprefix" ] && command -v wineserver >/dev/null 2>&1; then
    WINEPREFIX=$_scratch_wineprefix wineserver -k >/dev/null 2>&1
    WINEPREFIX=$_scratch_wineprefix wineserver -w >/dev/null 2>&1
  fi
  if [ ${#_scratch_paths[@]} -gt 0 ]; then
    rm -rf -- "${_scratch_paths[@]}"
  fi
  exit "$status"
}
# bash runs the EXIT trap on HUP, INT and TERM too, at once, and then ends by the signal. A
# trap of those signals of its own would wait for the command in the foreground to end
# first: a stopped build could outlast the grace its killer gives.
trap _scratch_cleanup EXIT
