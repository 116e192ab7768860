#!/usr/bin/env bash
# Installs what is missing, builds, and starts kivplayer with the given arguments (files to open).
# Runs from any folder; relative file names are taken from the caller's folder.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

bash "$ROOT/scripts/setup.sh"
cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build" -j "$(nproc)"
# The web view's engine refuses to run as root inside its sandbox.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec "$ROOT/build/bin/kivplayer" "$@"
