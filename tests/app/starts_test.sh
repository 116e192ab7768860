#!/usr/bin/env bash
# Starts of the real program (bin/kivplayer), as a file manager makes them:
# - the program writes no core file (its core limit is 0);
# - while the running program's main thread derives the key of a package written with 5,000,000
#   iterations, ten starts 100 ms apart, each with another picture, hand their files over and end with
#   status 0; the program stays the only one and lists every file;
# - while the program is stopped (SIGSTOP) for 4 s, longer than any one wait of a start, five starts wait
#   for it instead of running beside it, and hand their files over once it goes on;
# - a start interrupted while the program is stopped (as one that gives up) leaves nothing that the program
#   opens when it goes on; started again, its file is listed;
# - with no program running, two starts at the same moment end as one program that lists both files;
# - without XDG_RUNTIME_DIR, while the runtime folder in the shared temporary folder belongs to another
#   user (as root only), the channel lives in a private folder of the user's own: a second start hands its
#   file over, and nothing of the channel lands in the temporary folder.
#   starts_test.sh <bin dir>
# On the test X server when $KIV_TEST_DISPLAY is set, else offscreen.
set -euo pipefail
BIN=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/program.log" ] && tail -n 20 "$work/program.log" >&2
  exit 1
}
# Runs the command until it succeeds, at most $1 seconds.
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

if [ -n "${KIV_TEST_DISPLAY:-}" ]; then
  export DISPLAY=$KIV_TEST_DISPLAY
  unset QT_QPA_PLATFORM
else
  export QT_QPA_PLATFORM=offscreen
fi
unset KIV_RESOURCES_DIR
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache"
export XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=dummy
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/items"
chmod 700 "$XDG_RUNTIME_DIR"
settings="$XDG_CONFIG_HOME/kivplayer/kivplayer.ini"

# A picture of one pixel, under many names.
png=iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==
for i in $(seq 1 19); do echo "$png" | base64 -d >"$work/items/picture $i.png"; done
"$BIN/kivpack" -o "$work/strong.kiv" --iterations 5000000 "$work/items/picture 17.png" >/dev/null ||
  fail "kivpack"

# A start ends by itself with status 0 (it handed its file over) within 40 s.
handed_over() {
  wait_for 40 eval "! kill -0 $1 2>/dev/null" || fail "a start kept running beside the program"
  wait "$1" || fail "a start ended with status $? instead of handing its file over"
}
listed() { grep -qF "$1" "$settings" 2>/dev/null; }
# The program has taken its channel: the socket is beside the lock.
channel_up() { [ "$(ls "$XDG_RUNTIME_DIR" | grep -c '^kivplayer-')" -ge 2 ]; }

echo "starts while the program derives a strong key"
# Core files allowed as far as this shell may: the program forbids its own.
ulimit -Sc "$(ulimit -Hc)"
"$BIN/kivplayer" "$work/strong.kiv" >>"$work/program.log" 2>&1 &
program=$!
pids+=("$program")
wait_for 30 channel_up || fail "the program did not take its channel"
grep -Eq '^Max core file size +0 +0 ' "/proc/$program/limits" ||
  fail "the program may write a core file: $(grep core "/proc/$program/limits")"
starts=()
for i in $(seq 1 10); do
  "$BIN/kivplayer" "$work/items/picture $i.png" >>"$work/program.log" 2>&1 &
  starts+=($!)
  pids+=($!)
  sleep 0.1
done
for s in "${starts[@]}"; do handed_over "$s"; done
kill -0 "$program" 2>/dev/null || fail "the running program ended"
for i in $(seq 1 10); do
  wait_for 60 listed "picture $i.png" || fail "picture $i.png is not in the list"
done
listed strong.kiv || fail "the program's own package is not in the list"

echo "starts while the program is stopped"
kill -STOP "$program"
starts=()
for i in $(seq 11 15); do
  "$BIN/kivplayer" "$work/items/picture $i.png" >>"$work/program.log" 2>&1 &
  starts+=($!)
  pids+=($!)
  sleep 0.1
done
sleep 4
for s in "${starts[@]}"; do
  kill -0 "$s" 2>/dev/null || fail "a start ended while the program was stopped"
done
kill -CONT "$program"
for s in "${starts[@]}"; do handed_over "$s"; done
for i in $(seq 11 15); do
  wait_for 60 listed "picture $i.png" || fail "picture $i.png is not in the list"
done

echo "a start given up while the program is stopped"
kill -STOP "$program"
"$BIN/kivplayer" "$work/items/picture 18.png" >>"$work/program.log" 2>&1 &
gave_up=$!
pids+=("$gave_up")
sleep 1
kill -INT "$gave_up"
wait "$gave_up" 2>/dev/null && fail "the interrupted start ended with status 0"
kill -CONT "$program"
# A later start's file comes after anything the program had from before it.
"$BIN/kivplayer" "$work/items/picture 19.png" >>"$work/program.log" 2>&1 &
later=$!
pids+=("$later")
handed_over "$later"
wait_for 60 listed "picture 19.png" || fail "picture 19.png is not in the list"
listed "picture 18.png" && fail "the file of a start that gave up was opened when the program went on"
"$BIN/kivplayer" "$work/items/picture 18.png" >>"$work/program.log" 2>&1 &
again=$!
pids+=("$again")
handed_over "$again"
wait_for 60 listed "picture 18.png" || fail "picture 18.png, started again, is not in the list"
kill "$program"
wait "$program" 2>/dev/null || true

echo "two starts at the same moment with no program running"
rm -f "$settings"
"$BIN/kivplayer" "$work/items/picture 16.png" >>"$work/program.log" 2>&1 &
a=$!
"$BIN/kivplayer" "$work/items/picture 17.png" >>"$work/program.log" 2>&1 &
b=$!
pids+=("$a" "$b")
one_ended() { ! kill -0 "$a" 2>/dev/null || ! kill -0 "$b" 2>/dev/null; }
wait_for 60 one_ended || fail "both starts kept running"
sleep 1
if kill -0 "$a" 2>/dev/null; then running=$a ended=$b; else running=$b ended=$a; fi
kill -0 "$running" 2>/dev/null || fail "no program kept running"
handed_over "$ended"
wait_for 60 listed "picture 16.png" || fail "picture 16.png is not in the list"
wait_for 60 listed "picture 17.png" || fail "picture 17.png is not in the list"
kill "$running"
wait "$running" 2>/dev/null || true

if [ "$(id -u)" = 0 ]; then
  echo "starts without XDG_RUNTIME_DIR while the shared runtime folder is another user's"
  rm -f "$settings"
  shared="$work/tmp"
  mkdir -p "$shared" "$shared/runtime-$(id -un)"
  chmod 1777 "$shared"
  chown 65534:65534 "$shared/runtime-$(id -un)"
  private="$XDG_CACHE_HOME/kivplayer-runtime"
  env -u XDG_RUNTIME_DIR TMPDIR="$shared" "$BIN/kivplayer" "$work/items/picture 1.png" >>"$work/program.log" 2>&1 &
  program=$!
  pids+=("$program")
  private_channel_up() { [ "$(ls "$private" 2>/dev/null | grep -c '^kivplayer-')" -ge 2 ]; }
  wait_for 30 private_channel_up || fail "the program did not take its channel in $private"
  [ "$(stat -c '%u %a' "$private")" = "$(id -u) 700" ] || fail "$private is not private: $(stat -c '%u %a' "$private")"
  env -u XDG_RUNTIME_DIR TMPDIR="$shared" "$BIN/kivplayer" "$work/items/picture 2.png" >>"$work/program.log" 2>&1 &
  second=$!
  pids+=("$second")
  handed_over "$second"
  wait_for 60 listed "picture 2.png" || fail "picture 2.png is not in the list"
  [ "$(ls -A "$shared")" = "runtime-$(id -un)" ] || fail "the channel left files in the shared folder: $(ls -A "$shared")"
  kill "$program"
  wait "$program" 2>/dev/null || true
fi
echo "passed"
