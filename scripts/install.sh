#!/usr/bin/env bash
# Builds kivplayer and installs it as a desktop program.
#   scripts/install.sh [prefix]      default prefix /usr/local
# Installs bin/kivplayer, bin/kivpack, lib/kivplayer/ (the two libraries), libexec/kivplayer/kivpdfcheck
# (the PDF checker the program runs), share/kivplayer/resources,
# the desktop entry, the icon and the package types, then refreshes the desktop databases.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PREFIX=${1:-/usr/local}

bash "$ROOT/scripts/setup.sh"
cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build" -j "$(nproc)"
cmake --install "$ROOT/build" --prefix "$PREFIX"

share="$PREFIX/share"
if command -v update-mime-database >/dev/null; then update-mime-database "$share/mime"; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$share/applications"; fi
if command -v gtk-update-icon-cache >/dev/null && [ -f "$share/icons/hicolor/index.theme" ]; then
  gtk-update-icon-cache -q "$share/icons/hicolor" || true
fi
echo "kivplayer installed into $PREFIX"
