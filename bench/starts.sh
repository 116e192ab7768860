#!/usr/bin/env bash
# Starts of the program while it works, as a file manager makes them: 20 starts 100 ms apart
# (within 2 s), each with another file, while the running program's main thread derives package keys of
# 5,000,000 iterations (the most a reader accepts): its own package, and three more among the files handed
# over (starts 1, 7 and 13), so the main thread is busy for several seconds with short breaks. Prints
# the time each start took until it ended, how many programs run afterwards, how often each file is in
# the list of opened files (the settings file), and how long the main thread worked.
#   bench/starts.sh [bin dir]       (default build-bench/bin)
# Needs Xvfb (a server of its own).
set -euo pipefail
BIN=$(cd "${1:-build-bench/bin}" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for p in $(cat "$work/started" 2>/dev/null) "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/x_server.sh"
start_x_server
pids+=("$XVFB_PID")
unset QT_QPA_PLATFORM KIV_RESOURCES_DIR
private_home "$work/home"
mkdir -p "$work/items"
settings="$XDG_CONFIG_HOME/kivplayer/kivplayer.ini"

png=iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==
echo "$png" | base64 -d >"$work/items/inner.png"
t0=$(date +%s.%N)
"$BIN/kivpack" -o "$work/items/strong0.kiv" --iterations 5000000 "$work/items/inner.png" >/dev/null
t1=$(date +%s.%N)
echo "one derivation of 5,000,000 iterations (kivpack writing a package): $(echo "$t1 - $t0" | bc | cut -c1-5) s"
files=()
for i in $(seq 1 20); do
  case $i in
  1 | 7 | 13)
    cp "$work/items/strong0.kiv" "$work/items/strong$i.kiv" # another file: its key is derived again
    files+=("$work/items/strong$i.kiv")
    ;;
  *)
    echo "$png" | base64 -d >"$work/items/picture$i.png"
    files+=("$work/items/picture$i.png")
    ;;
  esac
done
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

"$BIN/kivplayer" "$work/items/strong0.kiv" >>"$work/program.log" 2>&1 &
program=$!
pids+=("$program")
# The program is up once its channel is (a lock file of its own comes with it where it takes one).
for _ in $(seq 300); do ls "$XDG_RUNTIME_DIR" | grep -q '^kivplayer-[0-9a-f]*$' && break; sleep 0.02; done
# utime + stime of the main thread, in clock ticks.
main_ticks() { awk '{ print $14 + $15 }' "/proc/$program/task/$program/stat"; }
ticks0=$(main_ticks)
: >"$work/times"
begin=$(date +%s.%N)

# Each start in a wrapper that notes when it began and ended, and the start's own pid (for the cleanup).
for i in $(seq 1 20); do
  # Start i at (i - 1) * 100 ms, whatever the launches before it cost.
  pause=$(echo "$begin + ($i - 1) * 0.1 - $(date +%s.%N)" | bc)
  [ "$(echo "$pause > 0" | bc)" = 1 ] && sleep "$pause"
  (
    b=$(date +%s.%N)
    "$BIN/kivplayer" "${files[$((i - 1))]}" >>"$work/program.log" 2>&1 &
    echo $! >>"$work/started"
    rc=0
    wait $! || rc=$?
    echo "$rc $(echo "$(date +%s.%N) - $b" | bc)" >>"$work/times"
  ) &
done
echo "20 starts issued within $(echo "$(date +%s.%N) - $begin" | bc | cut -c1-4) s"

# Starts that still run after 60 s run beside the program: they never end by themselves.
for _ in $(seq 600); do
  [ "$(wc -l <"$work/times")" -ge 20 ] && break
  sleep 0.1
done
ended=$(wc -l <"$work/times")
echo "starts ended: $ended of 20 (status 0: $(awk '$1 == 0' "$work/times" | wc -l)); programs running: $((1 + 20 - ended))"
sort -n -k2 "$work/times" | awk '{ t[NR] = $2 } END { if (NR) printf "time to end a start: median %.2f s, max %.2f s\n", t[int((NR + 1) / 2)], t[NR] }'

# Every file in the list, once.
for _ in $(seq 600); do
  all=1
  for f in "${files[@]}"; do grep -qF "$(basename "$f")" "$settings" 2>/dev/null || all=0; done
  [ $all = 1 ] && break
  sleep 0.1
done
sleep 1
once=0 missing=0 more=0
for f in "${files[@]}"; do
  n=$(grep -cF "$(basename "$f")" "$settings" || true)
  case $n in 0) missing=$((missing + 1)) ;; 1) once=$((once + 1)) ;; *) more=$((more + 1)) ;; esac
done
echo "files in the list: $once once, $missing missing, $more more than once"
ticks1=$(main_ticks)
echo "main thread worked $(echo "scale=2; ($ticks1 - $ticks0) / $(getconf CLK_TCK)" | bc) s from the first start to the last file listed"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
