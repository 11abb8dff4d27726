#!/usr/bin/env bash
# Builds the program and starts it on the current X display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/default/src/kivo-whiteboard "$@"
