#!/usr/bin/env bash
# Builds and runs the benchmarks (Release, build-bench/).
#   bench/run.sh            every part
#   bench/run.sh media      the media player, then the ffmpeg command line on the same clip
#   bench/run.sh package    the package reader and writer, then item reads against `openssl speed`
#   bench/run.sh pdf        the PDF adapter and Qt PDF, then pdftoppm on the same document
#   bench/run.sh hw         the engine's H.264 decoder and NV12 drawing against the own decoder and BGRA; 4K
#                           at 30 and 60 fps in 1280x720 and 1920x1080 windows, three runs
#   bench/run.sh soak       1,000 open/play/close cycles of a package item through the engine
#   bench/run.sh present    the whole program playing a 1080p package item for 30 s in a 1280 x 720 window,
#                           then mpv --vo=x11 and ffplay on the same clip (an X server of its own)
#   bench/run.sh starts     20 starts of the program within 2 s while it derives strong package keys
#                           (bench/starts.sh, an X server of its own)
#   bench/run.sh switches   300 fast clicks among a package's six items, the program stopped for a second
#                           among them (bench/switches.sh, an X server of its own), three runs
#   bench/run.sh window     the window while it works: a package of the strongest key derivation opened
#                           through the password box, its clip against the same clip as a plain file, PDF
#                           items, a site of 41,462 files; times and the main thread's longest stall, three
#                           runs, as a table to paste (an X server of its own). WINDOW_BENCH_BEFORE=<bin dir>
#                           runs a window_bench built from an earlier version beside each run.
#   bench/run.sh avsync     the audio-video offset of every picture shown over 30 s, three clips (the
#                           engine's probe, compiled into this build only)
# Installs the Debian packages ffmpeg, poppler-utils, mpv, xvfb, xdotool and imagemagick when missing (only
# these parts need them). bench/short.sh runs every benchmark once in its short mode (scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
export KIV_BENCH_DIR=${KIV_BENCH_DIR:-/tmp/kiv_bench}
part=${1:-all}

need() {
  if [ "$(id -u)" -ne 0 ]; then echo "run.sh: $1 is missing; run as root to install it" >&2; exit 1; fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$1"
}

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_BENCH=ON >/dev/null

if [ "$part" = all ] || [ "$part" = media ]; then
  if ! command -v ffmpeg >/dev/null; then
    need ffmpeg
  fi
  cmake --build build-bench -j4 --target media_bench
  build-bench/bin/media_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null

  clip="$KIV_BENCH_DIR/h264_1080p.mkv"
  frames=250
  for i in 1 2 3; do
    start=$(date +%s.%N)
    ffmpeg -v error -threads 8 -i "$clip" -map 0:v -pix_fmt bgra -f null -
    end=$(date +%s.%N)
    echo "ffmpeg -threads 8 -pix_fmt bgra -f null: $(echo "$frames / ($end - $start)" | bc -l | cut -c1-6) fps"
  done
fi

if [ "$part" = all ] || [ "$part" = package ]; then
  cmake --build build-bench -j4 --target package_bench
  build-bench/bin/package_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null

  # Bytes per second of one benchmark, from its CSV report (the median when repeated).
  rate() {
    build-bench/bin/package_bench --benchmark_filter="$1" "${@:2}" --benchmark_format=csv 2>/dev/null |
      awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "bytes_per_second") c = i }
               NR == 2 && !/_(mean|median|stddev|cv)"?,/ { print $c; exit } /_median"?,/ { print $c }'
  }
  # Item reads in chunks of one block against `openssl speed` at that block size, side by side: five
  # pairs, each openssl run right before the read it is compared with (the machine's load moves both).
  echo
  echo "| blocks | item read (median) | \`openssl speed -evp aes-256-gcm\` (median) | ratio: median (range) of 5 pairs | \`pread\` alone | load (1 min) |"
  echo "|---|---|---|---|---|---|"
  for block in 16384 65536; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    pairs=""
    for i in 1 2 3 4 5; do
      ssl=$(openssl speed -evp aes-256-gcm -bytes "$block" -seconds 1 2>/dev/null |
        awk '/^AES-256-GCM/ { sub("k", "", $2); print $2 * 1000 }')
      read=$(rate "BM_ReadItem/$block/$block/" --benchmark_min_time=1)
      pairs="$pairs $ssl:$read"
    done
    copy=$(rate "BM_PreadOnly/$block/" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true)
    load="$load to $(cut -d' ' -f1 /proc/loadavg)"
    echo "$pairs" | tr ' ' '\n' | awk -F: -v b="$block" -v c="$copy" -v load="$load" 'NF == 2 {
        s[++n] = $1; r[n] = $2; q[n] = $2 / $1 }
      function median(a, n,   i, j, t) {
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return a[int((n + 1) / 2)] }
      END {
        lo = hi = q[1]; for (i = 2; i <= n; i++) { if (q[i] < lo) lo = q[i]; if (q[i] > hi) hi = q[i] }
        printf "| %d KiB | %.2f GB/s | %.2f GB/s | %.2f (%.2f to %.2f) | %.2f GB/s | %s |\n",
          b / 1024, median(r, n) / 1e9, median(s, n) / 1e9, median(q, n), lo, hi, c / 1e9, load }'
  done
fi

if [ "$part" = all ] || [ "$part" = pdf ]; then
  command -v pdftoppm >/dev/null || need poppler-utils
  cmake --build build-bench -j4 --target pdf_bench
  # The first page of the same 30-page document, 1200 x 1650 pixels (576 x 792 points at 150 dpi), through
  # the adapter and Qt PDF (the benchmark writes the document), then pdftoppm as a whole process, five times.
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
fi

if [ "$part" = all ] || [ "$part" = soak ]; then
  cmake --build build-bench -j4 --target soak_bench
  QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy build-bench/bin/soak_bench 1000
fi

if [ "$part" = all ] || [ "$part" = hw ]; then
  cmake --build build-bench -j4 --target hw_bench
  # The engine's decoder and the NV12 path; the widgets paint offscreen.
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} SDL_AUDIODRIVER=dummy build-bench/bin/hw_bench \
    --benchmark_filter='Decode|DrawPath' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null
  # The own decoder's BGRA path once, for comparison.
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} SDL_AUDIODRIVER=dummy build-bench/bin/hw_bench \
    --benchmark_filter='Play4K/0/0/' 2>/dev/null
  # The engine's NV12 path: 4K at 30 fps in 1280 x 720 (the reference), at 60 fps in 1280 x 720 and at 30 fps
  # in 1920 x 1080, MP4 and MPEG-TS, three runs, each its own process; a table to paste.
  echo
  echo "| clip | window | run | pictures shown | longest main-loop stall | CPU per shown picture | load (1 min) |"
  echo "|---|---|---|---|---|---|---|"
  for run in 1 2 3; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} SDL_AUDIODRIVER=dummy build-bench/bin/hw_bench \
      --benchmark_filter='Play4K/1/' --benchmark_format=csv 2>/dev/null |
      awk -v run="$run" -v load="$load" '
        NR == 1 { gsub(/"/, ""); n = split($0, head, ","); for (i = 1; i <= n; i++) c[head[i]] = i; next }
        /^"BM_Play4K/ {
          line = $0; gsub(/"[^"]*"/, "x", line); split(line, f, ",")
          split($0, a, "/"); fps = a[4]; h = a[5]; ts = a[3] == 1 ? "MPEG-TS" : "MP4"
          shown = f[c["shown"]]; all = shown + f[c["dropped"]]
          printf "| 3840x2160 %s fps %s | %dx%d | %d | %d of %d | %.1f ms | %.1f ms | %s |\n",
            fps, ts, h * 16 / 9, h, run, shown, all, f[c["max_stall_ms"]], f[c["cpu_ms_per_picture"]], load }'
  done
fi

if [ "$part" = all ] || [ "$part" = present ]; then
  command -v ffplay >/dev/null || need ffmpeg
  command -v mpv >/dev/null || need mpv
  command -v Xvfb >/dev/null || need xvfb
  cmake --build build-bench -j4 --target present_bench
  . bench/x_server.sh
  start_x_server
  trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
  export SDL_AUDIODRIVER=dummy
  clip="$KIV_BENCH_DIR/present_1080p.mp4"
  TIMEFORMAT='%U %S %R'
  for i in 1 2 3; do
    build-bench/bin/present_bench 30 2>/dev/null
    # The same clip as a plain file, 30 s, in a window of the same size; CPU of the whole process.
    t=$( { time mpv --no-config --really-quiet --vo=x11 --ao=null --geometry=1280x720 --length=30 "$clip" \
             >/dev/null 2>&1; } 2>&1 )
    echo "mpv --vo=x11: CPU $(echo "$t" | awk '{ printf "%.2f s (%.0f%% of one core over %.1f s)", $1 + $2, 100 * ($1 + $2) / $3, $3 }')"
    t=$( { time ffplay -loglevel quiet -autoexit -t 30 -x 1280 -y 720 "$clip" >/dev/null 2>&1; } 2>&1 )
    echo "ffplay: CPU $(echo "$t" | awk '{ printf "%.2f s (%.0f%% of one core over %.1f s)", $1 + $2, 100 * ($1 + $2) / $3, $3 }')"
  done
fi

if [ "$part" = all ] || [ "$part" = starts ]; then
  command -v Xvfb >/dev/null || need xvfb
  cmake --build build-bench -j4 --target kivplayer kivpack
  for i in 1 2 3; do bench/starts.sh build-bench/bin; done
fi

if [ "$part" = all ] || [ "$part" = switches ]; then
  command -v Xvfb >/dev/null || need xvfb
  command -v xdotool >/dev/null || need xdotool
  command -v import >/dev/null || need imagemagick
  cmake --build build-bench -j4 --target kivplayer kivpack kivpdfcheck e2e_fixtures
  for i in 1 2 3; do bench/switches.sh build-bench/bin || echo "switches.sh: status $?"; done
fi

if [ "$part" = all ] || [ "$part" = window ]; then
  command -v Xvfb >/dev/null || need xvfb
  cmake --build build-bench -j4 --target window_bench kivpdfcheck
  . bench/x_server.sh
  start_x_server
  trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
  # Each run in a home of its own (an empty site cache), with the program's settings out of the way.
  run_window() {
    local home
    home=$(mktemp -d)
    (private_home "$home"
     "$1/window_bench" 41462 2>/dev/null) || echo "window_bench: status $? (a step did not come to its end)"
    rm -rf "$home"
  }
  for i in 1 2 3; do
    echo "### run $i (now)"
    run_window build-bench/bin
    if [ -n "${WINDOW_BENCH_BEFORE:-}" ]; then
      echo "### run $i (before: $WINDOW_BENCH_BEFORE)"
      run_window "$WINDOW_BENCH_BEFORE"
    fi
  done
  kill $xvfb 2>/dev/null || true
fi

if [ "$part" = all ] || [ "$part" = avsync ]; then
  cmake --build build-bench -j4 --target avsync_bench
  # Offscreen widgets and SDL's dummy audio driver, which plays each buffer for as long as it lasts.
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
    build-bench/bin/avsync_bench 30 2>/dev/null || true
fi
