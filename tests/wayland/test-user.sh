# Sourced by the session scripts. The compositors refuse to run as root: run as root, a session
# belongs to a user of its own (kivo-e2e, made the first time). That user may not reach the
# build's folder, so the scripts and the files named on the command line go to a folder it can
# read first.
#   as_test_user SCRIPT ARGS...     runs them as that user and exits with their status
as_test_user() {
  local user=kivo-e2e repo stage rel a status=0
  id "$user" >/dev/null 2>&1 ||
    useradd --system --create-home --home-dir "/var/lib/$user" --shell /usr/sbin/nologin "$user"
  repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  stage="$(mktemp -d)"
  chmod 755 "$stage"
  mkdir -p "$stage/tests/support" "$stage/tests/wayland"
  cp -p "$repo/tests/support/steps.sh" "$stage/tests/support/"
  cp -p "$repo"/tests/wayland/*.sh "$stage/tests/wayland/"
  local args=()
  for a in "$@"; do
    if [ -f "$a" ]; then
      a="$(realpath "$a")"
      rel="${a#"$repo"/}"
      [ "$rel" != "$a" ] || rel="outside/$(basename "$a")"
      mkdir -p "$stage/$(dirname "$rel")"
      cp -p "$a" "$stage/$rel"
      a="$stage/$rel"
    fi
    args+=("$a")
  done
  runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="/var/lib/$user" LANG=C.UTF-8 \
    KIVO_WAYLAND_OUTPUTS="${KIVO_WAYLAND_OUTPUTS:-1}" KIVO_WAYLAND_SCALE="${KIVO_WAYLAND_SCALE:-1}" \
    KIVO_E2E_SHOTS="${KIVO_E2E_SHOTS:-}" "${args[@]}" || status=$?
  rm -rf "$stage"
  exit "$status"
}
