#!/usr/bin/env bash
# The benchmarks' short mode: every benchmark program once, for a second or two of its own work, with no
# figure checked, so that a benchmark that no longer runs (a crash, an abort, a status other than 0, a hang
# past its limit) fails. scripts/test.sh runs it after building build-bench/.
#   bench/short.sh [bin dir]     (default build-bench/bin)
# The Google Benchmark programs run each benchmark once (--benchmark_min_time=0.001; hw_bench only those
# at 1080p: its 4K clips take minutes to make and to play), the others with short arguments; the scripts
# (starts.sh, switches.sh with 40 clicks) as they are. Fixtures are made once in <bin dir>/../bench-short
# (not the full runs' $KIV_BENCH_DIR: some are made at the short runs' lengths; after a failure, anew),
# so the first run takes longer (about 2 minutes in all on 8 cores, against about 1 minute after). Each
# program runs in a home of its own; present_bench and window_bench on an X server of their own (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=$(cd "${1:-build-bench/bin}" && pwd)
export KIV_BENCH_DIR="$BIN/../bench-short"
mkdir -p "$KIV_BENCH_DIR"
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. bench/x_server.sh
start_x_server
xvfb=$XVFB_PID
display=${DISPLAY#:}
unset DISPLAY
unset KIV_RESOURCES_DIR
export SDL_AUDIODRIVER=dummy QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu

failed=0
limit=240
# run <name> <command...>: the command in a home of its own, within the limit; its output shown if it failed.
run() {
  local name=$1 rc=0 start=$SECONDS
  shift
  local home="$work/home-$name"
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$home/run" timeout -k 10 $limit "$@" >"$work/$name.log" 2>&1 || rc=$?
  # avsync_bench ends with 3 when its figures miss their targets: not checked here.
  if [ $rc = 0 ] || { [ "$name" = avsync_bench ] && [ $rc = 3 ]; }; then
    echo "bench short: $name ran ($((SECONDS - start)) s)"
  else
    echo "bench short: $name FAILED: status $rc$([ $rc = 124 ] && echo " (still running after $limit s)") after $((SECONDS - start)) s; the end of its output:" >&2
    tail -n 40 "$work/$name.log" | sed 's/^/  /' >&2
    failed=1
  fi
}

once=--benchmark_min_time=0.001
QT_QPA_PLATFORM=offscreen run media_bench "$BIN/media_bench" $once
QT_QPA_PLATFORM=offscreen run package_bench "$BIN/package_bench" $once
QT_QPA_PLATFORM=offscreen run pdf_bench "$BIN/pdf_bench" $once
QT_QPA_PLATFORM=offscreen run hw_bench "$BIN/hw_bench" $once --benchmark_filter='1080p|DrawPathAt720p/./1080/'
QT_QPA_PLATFORM=offscreen run soak_bench "$BIN/soak_bench" 10
QT_QPA_PLATFORM=offscreen run avsync_bench "$BIN/avsync_bench" 2
DISPLAY=":$display" run present_bench "$BIN/present_bench" 1
DISPLAY=":$display" run window_bench "$BIN/window_bench" 100 1
run starts bench/starts.sh "$BIN"
run switches bench/switches.sh "$BIN" 40
# A program stopped while it made a fixture may have left it half written: all are made anew next time.
[ $failed = 0 ] || rm -rf "$KIV_BENCH_DIR"
exit $failed
