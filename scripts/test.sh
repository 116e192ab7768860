#!/usr/bin/env bash
# The full run that CI makes: installs what is missing, builds everything with GCC and runs every test,
# builds the benchmarks and runs each once in its short mode (bench/short.sh: no figure checked, about
# 2 minutes in all), builds everything again with clang under
# AddressSanitizer/UndefinedBehaviorSanitizer and runs every test program there, then bounded fuzz runs.
# The GCC and clang builds treat warnings as errors.
#   FUZZ_SECONDS=N             length of each fuzz target's run (default 25; 0 skips them)
#   SANITIZE=0                 skips the clang sanitizer build and the fuzz runs, which need it
# Day to day: ctest --test-dir build -L fast
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)

bash scripts/setup.sh

# Main build and tests.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_KERNEL_ONLY=OFF -DKIV_SANITIZE=OFF -DKIV_FUZZ=OFF \
  -DKIV_WERROR=ON >/dev/null
cmake --build build -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
# Tests that need a real X server (web views, screenshots) use this one.
XVFB_PID=
cleanup() { [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true; }
trap cleanup EXIT
if command -v Xvfb >/dev/null; then
  display=97
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export KIV_TEST_DISPLAY=":$display"
fi

status=0
# Every test carries one of the labels fast, gui and media (given where tests/CMakeLists.txt registers it).
check_labels() {
  local unlabelled
  unlabelled=$(ctest --test-dir "$1" -N -LE '^(fast|gui|media)$' | sed -n 's/^ *Test *#[0-9]*: //p')
  if [ -n "$unlabelled" ]; then
    echo "tests in $1 without a label (fast, gui or media; see tests/CMakeLists.txt):" >&2
    sed 's/^/  /' <<<"$unlabelled" >&2
    status=1
  fi
}
check_labels build
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 180 || status=1

# The benchmarks are built and each runs once in its short mode (a second or two of its own work, no
# figure checked; bench/run.sh measures), so a change that breaks one, or stops one from running, shows.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_BENCH=ON >/dev/null
if cmake --build build-bench -j "$JOBS"; then
  bench/short.sh build-bench/bin || status=1
else
  status=1
fi

SANITIZE=${SANITIZE:-1}
if [ "$SANITIZE" != 0 ]; then
  # Everything once more with clang, under AddressSanitizer and UndefinedBehaviorSanitizer (leaks
  # included), with the fuzz targets: every test program runs there too.
  cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_KERNEL_ONLY=OFF -DKIV_SANITIZE=ON -DKIV_FUZZ=ON \
    -DKIV_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build-san -j "$JOBS"
  check_labels build-san
  # Leaks inside system libraries are left out (tests/sanitizers/lsan.supp); tests on the X server draw
  # without GL here, since the GL driver is unloaded before the leak check and its memory cannot be told
  # from the program's.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$ROOT/tests/sanitizers/lsan.supp \
    QT_XCB_GL_INTEGRATION=none QT_QUICK_BACKEND=software \
    ctest --test-dir build-san --output-on-failure -j "$JOBS" --timeout 300 || status=1
fi

# Each fuzz target for FUZZ_SECONDS, an input slower than 2 s counting as a failure. Seeds are made now.
FUZZ_SECONDS=${FUZZ_SECONDS:-25}
if [ "$SANITIZE" != 0 ] && [ "$FUZZ_SECONDS" -gt 0 ]; then
  work=$(mktemp -d)
  seeds=$work/seeds
  build-san/bin/fuzz_seeds "$seeds"
  mkdir -p "$seeds/package"
  printf 'frame' > "$work/a.mp4"
  head -c 9000 /dev/zero > "$work/b.bin"
  printf '[site]\n' > "$work/c.ini"
  # The H.264 stream syntax of the engine's decoder, from an avcC record, start codes and 4-byte lengths.
  mkdir -p "$seeds/h264"
  printf '\x01\x64\x00\x1f\xff\xe1\x00\x05\x67\x64\x00\x1f\xac\x01\x00\x02\x68\xee' > "$seeds/h264/avcc"
  printf '\x00\x00\x00\x01\x09\xf0\x00\x00\x01\x06\x05\x11\x00\x00\x01\x65\x88\x84' > "$seeds/h264/annexb"
  printf '\x00\x00\x00\x05\x65\x88\x84\x21\x10\x00\x03\x41\x9a\x02' > "$seeds/h264/lengths"
  build-san/bin/kivpack -o "$seeds/package/plain.kiv" --iterations 1 --block 4096 "$work/a.mp4" "$work/b.bin"
  build-san/bin/kivpack -o "$seeds/package/pw.wyn" --kind wyn --password pw --iterations 1 --block 0 "$work/b.bin" \
    --folder vipvip "$work/c.ini"
  build-san/bin/kivpack -o "$seeds/package/empty.qeb" --kind qeb --iterations 1
  for f in resources/*.lproj/Main.strings; do
    lang=$(basename "$(dirname "$f")")
    cp "$f" "$seeds/strings/$lang"
    iconv -f UTF-8 -t UTF-16 "$f" > "$seeds/strings/utf16-$lang"
  done
  # target, seed folder, longest input
  targets=("package package 65536" "header header 16384" "index index 65536" "ndf ndf 65536" "strings strings 16384" "h264 h264 4096")
  for entry in "${targets[@]}"; do
    read -r target seed maxlen <<<"$entry"
    fuzzer=build-san/bin/${target}_fuzzer
    if [ ! -x "$fuzzer" ]; then echo "fuzz target $target not built (Qt 6 Core missing?)"; status=1; continue; fi
    mkdir -p "$work/corpus-$target"
    echo "fuzzing $target for ${FUZZ_SECONDS}s"
    if ! "$fuzzer" -max_total_time="$FUZZ_SECONDS" -timeout=2 -max_len="$maxlen" -print_final_stats=1 \
        -artifact_prefix="build-san/fuzz-$target-" "$work/corpus-$target" "$seeds/$seed" \
        > "build-san/fuzz-$target.log" 2>&1; then
      tail -n 60 "build-san/fuzz-$target.log"
      status=1
    else
      grep -E '^#[0-9]+[[:space:]]+DONE' "build-san/fuzz-$target.log" | sed "s/^/  $target: /" || true
    fi
  done
  rm -rf "$work"
fi

exit $status
