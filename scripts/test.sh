#!/usr/bin/env bash
# Builds with warnings as errors and runs every test: unit, widgets (offscreen),
# end-to-end (each starts its own Xvfb) and the Debian package (made by CPack, unpacked and
# checked, lintian), then the Win32 platform layer, cross-built with
# mingw-w64 and run under Wine (label win32), then the whole Windows program, its unit tests
# and its installer under Wine (label windows); then the board file fuzzer for a short while
# (KIVO_FUZZ_SECONDS, default 30; 0 leaves it out).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
# Both test runs are counted into one closing line, so the whole run reads as one result.
results=$(mktemp)
trap 'rm -f "$results"' EXIT
ctest --preset ci "$@" | tee -a "$results"
cmake --preset win32 >/dev/null
cmake --build --preset win32
ctest --preset win32 "$@" | tee -a "$results"
bash scripts/build-windows.sh
ctest --test-dir build/windows --output-on-failure "$@" | tee -a "$results"
fuzz_seconds=${KIVO_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" -gt 0 ]; then
  bash scripts/fuzz.sh "$fuzz_seconds"
fi
ran=$(grep -Eo 'tests failed out of [0-9]+' "$results" | awk '{n += $5} END {print n + 0}')
echo "tests: $ran passed, 0 failed"
