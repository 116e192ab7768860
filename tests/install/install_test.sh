#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed program as a desktop would use it:
# relative run paths, resources found under the prefix, the package types recognised by magic bytes and
# by extension, and a package handed to the program by `gio open` through the desktop entry.
#   install_test.sh <build dir> <artefact dir>
# Needs an X server: $KIV_TEST_DISPLAY when set, else a private Xvfb.
set -euo pipefail
BUILD=$1
ART=$2
mkdir -p "$ART"
work=$(mktemp -d)
prefix="$work/prefix"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  pkill -f "$prefix/bin/kivplayer" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$prefix" >/dev/null

# Files and run paths.
for f in bin/kivplayer bin/kivpack lib/kivplayer/libHXPlayer.so lib/kivplayer/libHXKernel.so \
    libexec/kivplayer/kivpdfcheck share/kivplayer/resources/en.lproj/Main.strings share/applications/kivplayer.desktop \
    share/mime/packages/kivplayer.xml share/icons/hicolor/256x256/apps/kivplayer.png; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
readelf -d "$prefix/bin/kivplayer" | grep -q 'RUNPATH.*\$ORIGIN/../lib/kivplayer' || fail "kivplayer run path"
for lib in libHXPlayer.so libHXKernel.so; do
  found=$(ldd "$prefix/bin/kivplayer" | sed -n "s/.*$lib => \\([^ ]*\\).*/\\1/p")
  [ "$(readlink -f "$found")" = "$(readlink -f "$prefix/lib/kivplayer/$lib")" ] || fail "$lib not from the prefix: $found"
done
# The PDF checker, where the program looks for it (bin/../libexec/kivplayer), answers for a one-page PDF.
pdf='%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj
trailer << /Root 1 0 R >>
%%EOF
'
answer=$(printf 'open 0 %d\n%s' "${#pdf}" "$pdf" | timeout 20 "$prefix/bin/../libexec/kivplayer/kivpdfcheck" | tail -1)
[ "$answer" = "open 1" ] || fail "PDF checker answered '$answer'"
grep -q "^Exec=$prefix/bin/kivplayer %F$" "$prefix/share/applications/kivplayer.desktop" || fail "desktop Exec"
desktop-file-validate "$prefix/share/applications/kivplayer.desktop" || fail "desktop entry invalid"

# Package types: by extension, and by magic bytes for a file without one. Everything the desktop reads
# (data, configuration, runtime folder) is private to this run.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
export XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$prefix/share:/usr/share"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
update-mime-database "$prefix/share/mime"
update-desktop-database -q "$prefix/share/applications"
clip="$work/clip.bin"
head -c 5000 /dev/urandom > "$clip"
"$prefix/bin/kivpack" -o "$work/demo.kiv" --iterations 1 "$clip" >/dev/null
"$prefix/bin/kivpack" -o "$work/demo.qeb" --kind qeb --iterations 1 "$clip" >/dev/null
cp "$work/demo.qeb" "$work/noextension"
type_of() { gio info -a standard::content-type "$1" | sed -n 's/.*standard::content-type: //p'; }
[ "$(type_of "$work/demo.kiv")" = application/x-kivplayer-kiv ] || fail "demo.kiv is $(type_of "$work/demo.kiv")"
[ "$(type_of "$work/noextension")" = application/x-kivplayer-qeb ] || fail "magic: $(type_of "$work/noextension")"
handlers=$(gio mime application/x-kivplayer-kiv 2>&1 || true)
grep -q kivplayer.desktop <<<"$handlers" || fail "no handler for kiv packages: $handlers"

# The installed program started by the desktop for a package: it opens its resources under the prefix
# and lists the package (its history names the path).
if [ -n "${KIV_TEST_DISPLAY:-}" ]; then
  export DISPLAY=$KIV_TEST_DISPLAY
else
  d=120
  while [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ]; do d=$((d + 1)); done
  Xvfb ":$d" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":$d"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
unset KIV_RESOURCES_DIR QT_QPA_PLATFORM
export SDL_AUDIODRIVER=dummy
strace -f -qq -e trace=openat -o "$work/opened.log" gio open "$work/demo.kiv" &
pids+=($!)
conf="$XDG_CONFIG_HOME/kivplayer/kivplayer.ini"
for _ in $(seq 150); do
  [ -f "$conf" ] && grep -q "demo.kiv" "$conf" && break
  sleep 0.1
done
sleep 1
import -display "$DISPLAY" -window root "$ART/installed_program.png" 2>/dev/null || true
[ -f "$conf" ] && grep -q "$work/demo.kiv" "$conf" || fail "the package did not reach the program's list"
grep -q "$prefix/share/kivplayer/resources/en.lproj/Main.strings" "$work/opened.log" ||
  fail "resources not read from the prefix"
grep -q "$prefix/\(bin/\.\./\)\?lib/kivplayer/libHXKernel.so" "$work/opened.log" || fail "libHXKernel not from the prefix"
echo "install test passed"
