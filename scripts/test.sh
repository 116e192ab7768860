#!/usr/bin/env bash
# The full run that CI makes: installs what is missing, builds everything with GCC and runs every test,
# builds everything again with clang under AddressSanitizer/UndefinedBehaviorSanitizer and runs every
# test program there, then a bounded fuzz run of the package reader. Both builds treat warnings as errors.
#   FUZZ_SECONDS=N             length of the fuzz run (default 60; 0 skips it)
#   SANITIZE=0                 skips the clang sanitizer build (and the fuzz run, which needs it)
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
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 180 || status=1

SANITIZE=${SANITIZE:-1}
if [ "$SANITIZE" != 0 ]; then
  # Everything once more with clang, under AddressSanitizer and UndefinedBehaviorSanitizer (leaks
  # included), with the fuzz target: every test program runs there too.
  cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_KERNEL_ONLY=OFF -DKIV_SANITIZE=ON -DKIV_FUZZ=ON \
    -DKIV_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build-san -j "$JOBS"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-san --output-on-failure -j "$JOBS" --timeout 300 || status=1
fi

FUZZ_SECONDS=${FUZZ_SECONDS:-60}
if [ "$SANITIZE" != 0 ] && [ "$FUZZ_SECONDS" -gt 0 ]; then
  corpus=$(mktemp -d)
  seeds=$(mktemp -d)
  printf 'frame' > "$seeds/a.mp4"
  head -c 9000 /dev/zero > "$seeds/b.bin"
  printf '[site]\n' > "$seeds/c.ini"
  build-san/bin/kivpack -o "$corpus/plain.kiv" --iterations 1 --block 4096 "$seeds/a.mp4" "$seeds/b.bin"
  build-san/bin/kivpack -o "$corpus/pw.wyn" --kind wyn --password pw --iterations 1 --block 0 "$seeds/b.bin" \
    --folder vipvip "$seeds/c.ini"
  build-san/bin/kivpack -o "$corpus/empty.qeb" --kind qeb --iterations 1
  echo "fuzzing the package reader for ${FUZZ_SECONDS}s"
  if ! build-san/bin/package_fuzzer -max_total_time="$FUZZ_SECONDS" -max_len=65536 -timeout=10 \
      -print_final_stats=1 "$corpus" > build-san/fuzz.log 2>&1; then
    tail -n 60 build-san/fuzz.log
    status=1
  else
    grep -E 'stat::number_of_executed_units' build-san/fuzz.log || true
  fi
  rm -rf "$corpus" "$seeds"
fi

exit $status
