#!/usr/bin/env bash
# Builds with warnings as errors and runs every test: unit, widgets (offscreen) and
# end-to-end (each starts its own Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --preset ci "$@"
