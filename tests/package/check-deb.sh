#!/usr/bin/env bash
# check-deb.sh CPACK CPackConfig.cmake
# Makes the .deb, unpacks it with dpkg -x into a throw-away root and checks that the program's
# libraries resolve and are depended on, that the menu entry, icons, manual page and Debian
# files are in place, that the unpacked program answers its options with no display, and that
# lintian (when installed) finds no error.
set -euo pipefail
cpack=$1
config=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! "$cpack" --config "$config" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
debs=("$work"/out/kivo-whiteboard_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no single kivo-whiteboard_*.deb: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Section Priority Depends Recommends

root=$work/root
dpkg -x "$deb" "$root"
program=$root/usr/bin/kivo-whiteboard
for file in usr/bin/kivo-whiteboard \
            usr/share/applications/kivo-whiteboard.desktop \
            usr/share/icons/hicolor/scalable/apps/kivo-whiteboard.svg \
            usr/share/icons/hicolor/48x48/apps/kivo-whiteboard.png \
            usr/share/icons/hicolor/256x256/apps/kivo-whiteboard.png \
            usr/share/man/man1/kivo-whiteboard.1.gz \
            usr/share/doc/kivo-whiteboard/copyright \
            usr/share/doc/kivo-whiteboard/changelog.gz; do
  [ -f "$root/$file" ] || fail "missing /$file"
done
[ -x "$program" ] || fail "/usr/bin/kivo-whiteboard is not executable"
for size in 48 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/kivo-whiteboard.png
  [ -f "$png" ] || continue
  # The PNG header's width and height, big-endian at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w x $h" = "$size x $size" ] || fail "the ${size}x${size} icon is $w x $h"
done
grep -qx 'Exec=kivo-whiteboard' "$root/usr/share/applications/kivo-whiteboard.desktop" || fail "the menu entry does not run kivo-whiteboard"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/kivo-whiteboard.desktop" | grep -v ': hint: ' && fail "desktop-file-validate"
fi
zcat "$root/usr/share/man/man1/kivo-whiteboard.1.gz" | grep -q '^\.SH OPTIONS' || fail "the manual page has no OPTIONS"

# Every library the program needs resolves, and each one it names itself comes from a package
# the .deb depends on (dpkg-shlibdeps did its work).
ldd "$program" >"$work/ldd" || fail "ldd"
if grep 'not found' "$work/ldd"; then fail "libraries not found"; fi
# The package names in Depends, alternatives included, one a line.
dpkg-deb --field "$deb" Depends | tr ',|' '\n\n' | awk '{print $1}' >"$work/depends"
for needed in $(readelf -d "$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
  # "name => path (address)", or for the dynamic loader "path (address)".
  path=$(awk -v lib="$needed" '($1 == lib && $2 == "=>") {print $3} ($2 ~ /^\(/ && $1 ~ ("/" lib "$")) {print $1}' "$work/ldd" | head -n1)
  [ -n "$path" ] || { fail "$needed unresolved"; continue; }
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n1 | cut -d: -f1) || true
  [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -n1 | cut -d: -f1) || true
  [ -n "$owner" ] || { fail "no package owns $path"; continue; }
  grep -qxF "$owner" "$work/depends" || fail "$needed ($owner) is not in Depends"
done

# The options, with no display.
config=$work/config
run() { env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$config" "$program" "$@"; }
version=$(run --version) || fail "--version exits with $?"
[[ "$version" == "Kivo电子白板 "[0-9]* ]] || fail "--version says: $version"
run --help | grep -q -- '--autostart' || fail "--help"
run --autostart on >/dev/null || fail "--autostart on exits with $?"
grep -qx "Exec=$program" "$config/autostart/kivo-whiteboard.desktop" || fail "the autostart entry does not run $program"
run --autostart off >/dev/null || fail "--autostart off exits with $?"
[ ! -e "$config/autostart/kivo-whiteboard.desktop" ] || fail "--autostart off left the entry"
code=0
run --autostart sometimes 2>"$work/err" >/dev/null || code=$?
{ [ "$code" -eq 2 ] && grep -q '参数' "$work/err"; } || fail "a wrong option: exit $code, $(cat "$work/err")"

if command -v lintian >/dev/null; then
  echo "lintian:"
  lintian --fail-on error --display-info "$deb" || fail "lintian found errors"
else
  echo "lintian not installed: not run"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "package checked"
