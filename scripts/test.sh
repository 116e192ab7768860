#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh            all tests, a sanitizer build of the container library and a bounded fuzz run
#   FUZZ_SECONDS=N             length of the package reader's fuzz run (default 60; 0 skips every fuzz run)
#   H264_FUZZ_SECONDS=N        length of the H.264 syntax fuzz run (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)

bash scripts/setup.sh

# Main build and tests.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_KERNEL_ONLY=OFF -DKIV_SANITIZE=OFF -DKIV_FUZZ=OFF >/dev/null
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

# The container library once more under AddressSanitizer and UndefinedBehaviorSanitizer, with its fuzz target.
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_KERNEL_ONLY=ON -DKIV_SANITIZE=ON -DKIV_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-san -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-san --output-on-failure -j "$JOBS" --timeout 180 || status=1

FUZZ_SECONDS=${FUZZ_SECONDS:-60}
if [ "$FUZZ_SECONDS" -gt 0 ]; then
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

  # The H.264 stream syntax of the engine's decoder, from an avcC record, start codes and 4-byte lengths.
  H264_FUZZ_SECONDS=${H264_FUZZ_SECONDS:-20}
  corpus=$(mktemp -d)
  printf '\x01\x64\x00\x1f\xff\xe1\x00\x05\x67\x64\x00\x1f\xac\x01\x00\x02\x68\xee' > "$corpus/avcc"
  printf '\x00\x00\x00\x01\x09\xf0\x00\x00\x01\x06\x05\x11\x00\x00\x01\x65\x88\x84' > "$corpus/annexb"
  printf '\x00\x00\x00\x05\x65\x88\x84\x21\x10\x00\x03\x41\x9a\x02' > "$corpus/lengths"
  echo "fuzzing the H.264 stream syntax for ${H264_FUZZ_SECONDS}s"
  if ! build-san/bin/h264_fuzzer -max_total_time="$H264_FUZZ_SECONDS" -max_len=4096 -timeout=2 \
      -print_final_stats=1 "$corpus" > build-san/h264_fuzz.log 2>&1; then
    tail -n 60 build-san/h264_fuzz.log
    status=1
  else
    grep -E 'stat::number_of_executed_units' build-san/h264_fuzz.log || true
  fi
  rm -rf "$corpus"
fi

exit $status
