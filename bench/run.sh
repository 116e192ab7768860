#!/usr/bin/env bash
# Builds and runs the media player benchmarks, then times the ffmpeg command line on the same clip; then
# the PDF adapter benchmarks, and pdftoppm on the same document.
# Installs the Debian packages ffmpeg and poppler-utils when they are missing (only this script needs them).
set -euo pipefail
cd "$(dirname "$0")/.."
export KIV_BENCH_DIR=${KIV_BENCH_DIR:-/tmp/kiv_bench}

missing=()
command -v ffmpeg >/dev/null || missing+=(ffmpeg)
command -v pdftoppm >/dev/null || missing+=(poppler-utils)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then echo "run.sh: ${missing[*]} missing; run as root to install" >&2; exit 1; fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_BENCH=ON >/dev/null
cmake --build build-bench -j4 --target media_bench soak_bench pdf_bench
build-bench/bin/media_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy build-bench/bin/soak_bench 1000

clip="$KIV_BENCH_DIR/h264_1080p.mkv"
frames=250
for i in 1 2 3; do
  start=$(date +%s.%N)
  ffmpeg -v error -threads 8 -i "$clip" -map 0:v -pix_fmt bgra -f null - 
  end=$(date +%s.%N)
  echo "ffmpeg -threads 8 -pix_fmt bgra -f null: $(echo "$frames / ($end - $start)" | bc -l | cut -c1-6) fps"
done

# The first page of the same 30-page document, 1200 x 1650 pixels (576 x 792 points at 150 dpi), through the
# adapter and Qt PDF (the benchmark writes the document), then pdftoppm as a whole process, five times.
build-bench/bin/pdf_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null
out=$(mktemp -d)
for i in 1 2 3 4 5; do
  start=$(date +%s.%N)
  pdftoppm -r 150 -f 1 -l 1 "$KIV_BENCH_DIR/doc30.pdf" "$out/page"
  end=$(date +%s.%N)
  echo "pdftoppm -r 150 first page: $(echo "($end - $start) * 1000" | bc -l | cut -c1-6) ms"
done
echo "pdftoppm picture size: $(head -c 20 "$out"/page*.ppm | sed -n 2p)"
rm -rf "$out"
