#!/usr/bin/env bash
# Fast switches among a package's items, as an impatient user makes them: the real program on an X server
# of its own (1100 x 720 at 0,0, no window manager), a package with a password holding every item kind
# (two clips, a PDF, two pictures, a zipped site; 1,000,000 key-derivation iterations), the password typed,
# then single clicks among the six item rows, 20 to 90 ms apart and never twice in a row on one row, with
# the program stopped (SIGSTOP) for one second in the middle while 8 double clicks wait in its queue.
# Prints the time the clicks took, the program's CPU time and resident memory afterwards, whether it is
# alive, its exit status after Ctrl+Q and any sanitizer report in its stderr; ends with status 1 when the
# program died, did not quit, ended with another status than 0 or wrote a sanitizer report.
#   bench/switches.sh [bin dir] [clicks]     (defaults build-bench/bin and 300)
# The bin dir may be a sanitizer build's (build-san/bin): leaks are then checked at the end, with the
# suppressions of tests/sanitizers/lsan.supp, and drawing goes without GL.
# Needs Xvfb, xdotool and ImageMagick (import, convert).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BIN=$(cd "${1:-build-bench/bin}" && pwd)
CLICKS=${2:-300}
[ "$CLICKS" -ge 2 ] || { echo "switches.sh: at least 2 clicks" >&2; exit 2; }
work=$(mktemp -d)
pids=()
program=
cleanup() {
  [ -n "$program" ] && kill -CONT "$program" 2>/dev/null && kill -KILL "$program" 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$HERE/x_server.sh"
start_x_server
pids+=("$XVFB_PID")
unset QT_QPA_PLATFORM KIV_RESOURCES_DIR
private_home "$work/home"
sanitized=0
if grep -q __asan_init "$BIN/kivplayer"; then
  # Qt WebEngine's allocations do not pair new and delete as AddressSanitizer expects (as in its tests).
  sanitized=1
  export ASAN_OPTIONS=detect_leaks=1:new_delete_type_mismatch=0 UBSAN_OPTIONS=print_stacktrace=1
  export LSAN_OPTIONS=suppressions=$HERE/../tests/sanitizers/lsan.supp QT_XCB_GL_INTEGRATION=none
fi

"$BIN/e2e_fixtures" "$work/items" >/dev/null 2>&1 || { echo "switches.sh: e2e_fixtures failed" >&2; exit 1; }
(cd "$work/items" && KIV_SWITCH_PW=switch "$BIN/kivpack" -o "$work/Switch.kiv" --password-env KIV_SWITCH_PW \
  --iterations 1000000 clip.mkv next.ts book.pdf one.png two.jpg home.site >/dev/null)

row_x=900
row_y() { echo $((99 + 24 * $1)); }
# Pixels of the region w x h at x y of the screen that are not the colour r g b (fuzz 10 %).
unlike() {
  import -window root "$work/screen.png" 2>/dev/null
  convert "$work/screen.png" -crop "$3x$4+$1+$2" +repage -fuzz 10% -fill black -opaque "rgb($5,$6,$7)" \
    -fill white +opaque black -format '%[fx:int(mean*w*h)]' info:
}
# The six rows listed: the sixth row holds text on the list's grey.
listed() { [ "$(unlike 810 $(( $(row_y 5) - 8 )) 120 16 50 50 50)" -gt 20 ]; }
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.2
  done
}
# utime + stime of every thread of the program, in seconds.
cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$program/stat"; }
rss() { awk '/^VmRSS/ { printf "%.0f MB", $2 / 1024 }' "/proc/$program/status"; }
# A row other than the one clicked last.
last_row=-1
next_row() {
  local r=$((RANDOM % 6))
  while [ $r = $last_row ]; do r=$((RANDOM % 6)); done
  last_row=$r
}
# xdotool's commands for n single clicks, each followed by a pause of 20 to 90 ms, in the array steps.
clicks() {
  local i
  steps=()
  for ((i = 0; i < $1; i++)); do
    next_row
    steps+=(mousemove $row_x "$(row_y $last_row)" mousedown 1 mouseup 1 sleep "0.0$((20 + RANDOM % 71))")
  done
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$BIN/kivplayer" "$work/Switch.kiv" 2>"$work/stderr.log" >/dev/null &
program=$!
xdotool search --sync --limit 1 --name '^kivplayer$' >/dev/null
sleep $((1 + 2 * sanitized))
# The password box over the middle of the window.
xdotool mousemove 546 360 sleep 0.2 mousemove 550 363 sleep 0.2 click 1
xdotool type --delay 40 switch
xdotool key Return
wait_for $((20 + 40 * sanitized)) listed || { echo "switches.sh: the package's items were not listed" >&2; exit 1; }
sleep 1
rss0=$(rss)

RANDOM=7 # the same clicks each run
first=$((CLICKS / 2))
clicks $first
cpu0=$(cpu)
start=$(date +%s.%N)
xdotool "${steps[@]}"
# Stopped for a second while 8 double clicks wait in its queue.
kill -STOP "$program"
stopped=$(date +%s.%N)
steps=()
for _ in 1 2 3 4 5 6 7 8; do
  next_row
  steps+=(mousemove $row_x "$(row_y $last_row)" click --repeat 2 --delay 40 1)
done
xdotool "${steps[@]}"
clicks $((CLICKS - first))
sleep "$(awk -v s="$stopped" -v now="$(date +%s.%N)" 'BEGIN { d = s + 1 - now; printf "%.3f", (d > 0 ? d : 0) }')"
kill -CONT "$program"
continued=$(date +%s.%N)
xdotool "${steps[@]}"
end=$(date +%s.%N)
# Pending single clicks report 0.3 s after theirs; what they started settles.
sleep 3
alive=no
kill -0 "$program" 2>/dev/null && alive=yes
echo "$CLICKS single clicks and 8 double clicks (the program stopped for $(awk -v a="$stopped" -v b="$continued" 'BEGIN { printf "%.2f", b - a }') s among them) in $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s"
if [ $alive = yes ]; then
  echo "program alive: yes; CPU $(awk -v a="$cpu0" -v b="$(cpu)" 'BEGIN { printf "%.2f", b - a }') s over the clicks and 3 s after ($(cpu) s since its start); resident memory $(rss) ($rss0 before the clicks)"
else
  echo "program alive: no"
fi

status=
if [ $alive = yes ]; then
  # A picture is shown, the window takes the keys, Ctrl+Q.
  xdotool mousemove $row_x "$(row_y 3)" click 1
  sleep 1
  xdotool mousemove 400 380 click 1 sleep 0.3 key ctrl+q
  for _ in $(seq $((200 + 400 * sanitized))); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$program" 2>/dev/null; then
    echo "exit after Ctrl+Q: did not quit"
  else
    status=0
    wait "$program" || status=$?
    program=
    echo "exit after Ctrl+Q: status $status"
  fi
else
  status=0
  wait "$program" || status=$?
  program=
  echo "ended by itself with status $status"
fi

reports=$(grep -cE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/stderr.log" || true)
if [ "$reports" -gt 0 ]; then
  echo "sanitizer reports in stderr: $reports"
  grep -E -A30 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/stderr.log" | head -n 80
else
  echo "sanitizer reports in stderr: none$([ $sanitized = 0 ] && echo " (not a sanitizer build)")"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ $alive = yes ] && [ "$status" = 0 ] && [ "$reports" -eq 0 ]
