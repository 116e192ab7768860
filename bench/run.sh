#!/usr/bin/env bash
# Builds and runs the media player benchmarks, then times the ffmpeg command line on the same clip.
# Installs the Debian package ffmpeg when it is missing (only this script needs it).
set -euo pipefail
cd "$(dirname "$0")/.."
export KIV_BENCH_DIR=${KIV_BENCH_DIR:-/tmp/kiv_bench}

if ! command -v ffmpeg >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then echo "run.sh: ffmpeg is missing; run as root to install it" >&2; exit 1; fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ffmpeg
fi

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_BENCH=ON >/dev/null
cmake --build build-bench -j4 --target media_bench hw_bench
build-bench/bin/media_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null
# The engine's decoder and the NV12 path; the widgets paint offscreen.
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} SDL_AUDIODRIVER=dummy build-bench/bin/hw_bench \
  --benchmark_filter='Decode|DrawPath' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} SDL_AUDIODRIVER=dummy build-bench/bin/hw_bench \
  --benchmark_filter='Play4K' --benchmark_repetitions=2 2>/dev/null

clip="$KIV_BENCH_DIR/h264_1080p.mkv"
frames=250
for i in 1 2 3; do
  start=$(date +%s.%N)
  ffmpeg -v error -threads 8 -i "$clip" -map 0:v -pix_fmt bgra -f null - 
  end=$(date +%s.%N)
  echo "ffmpeg -threads 8 -pix_fmt bgra -f null: $(echo "$frames / ($end - $start)" | bc -l | cut -c1-6) fps"
done
