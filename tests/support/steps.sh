# What the end-to-end scripts share, sourced by them: a folder of their own that goes with the
# programs they started, steps, and waiting.
#   work      the folder
#   pids      the programs to end at the exit (add with pids+=($!))
#   cleanup_more  an optional function run first at the exit
work="$(mktemp -d)"
pids=()
cleanup() {
  if declare -F cleanup_more >/dev/null; then cleanup_more; fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

step() { echo "-- $*"; }

# until_true SECONDS COMMAND...: polls the command every fifth of a second.
until_true() {
  local limit=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$limit" ] || return 1
    sleep 0.2
  done
}
