#!/usr/bin/env bash
# Makes Debian's source packages reachable: when apt knows no source for qtbase, adds a
# deb-src entry with the same archives, suites and components as the machine's own
# binary entries of this release, and refreshes the lists. Safe to run again.
set -euo pipefail
[ -n "$(apt-cache showsrc qt6-base 2>/dev/null)" ] && exit 0

. /etc/os-release
codename="${VERSION_CODENAME:?no release codename in /etc/os-release}"
target=/etc/apt/sources.list.d/kivo-deb-src.sources
entries="$(mktemp)"
trap 'rm -f "$entries"' EXIT

# deb822 files: copy each enabled "deb" stanza of this release as "deb-src".
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && [ "$f" != "$target" ] || continue
  awk -v codename="$codename" '
    function flush() {
      if (types ~ /(^|[ \t])deb([ \t]|$)/ && suites ~ ("(^|[ \t])" codename) && enabled !~ /^[ \t]*no/)
        printf "Types: deb-src\n%s\n\n", body
      types = ""; suites = ""; enabled = ""; body = ""
    }
    /^[ \t]*$/ { flush(); next }
    /^#/ { next }
    /^Types:/ { types = substr($0, 7); next }
    /^Enabled:/ { enabled = substr($0, 9); next }
    /^Suites:/ { suites = substr($0, 8) }
    { body = body (body == "" ? "" : "\n") $0 }
    END { flush() }
  ' "$f" >>"$entries"
done
# One-line files: "deb [options] URI suite components..." becomes the same line as deb-src.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  awk -v codename="$codename" '
    $1 == "deb" {
      suite = ($2 ~ /^\[/) ? "" : $3
      for (i = 2; i <= NF; i++) if ($i ~ /\]$/) { suite = $(i + 2); break }
      if (index(suite, codename) == 1) { sub(/^deb/, "deb-src"); print }
    }
  ' "$f" >>"$entries"
done

[ -s "$entries" ] || { echo "no apt entry for $codename to take sources from" >&2; exit 1; }
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if grep -q '^deb-src ' "$entries"; then
  grep '^deb-src ' "$entries" | $SUDO tee /etc/apt/sources.list.d/kivo-deb-src.list >/dev/null
fi
if grep -q '^Types: deb-src' "$entries"; then
  grep -v '^deb-src ' "$entries" | $SUDO tee "$target" >/dev/null
fi
$SUDO apt-get update
