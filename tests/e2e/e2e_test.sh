#!/usr/bin/env bash
# The whole program end to end, driven only by X input events (xdotool) and checked from screenshots and
# from what the program writes (its sound through SDL's disk driver, its settings file):
#   a package with a password holding a clip (two audio tracks, a subtitle), a second clip, a PDF of three
#   pages, two pictures and a zipped site; the password typed; the items listed; each kind selected in
#   turn; the play mode carrying on to the next item (MPEG-TS with B-frames, from its first picture); full
#   screen and back; a second start handing a file over; quitting; the next start restoring the list;
#   quitting from full screen.
#   e2e_test.sh <bin dir> <artefact dir>
# Needs an X server: $KIV_TEST_DISPLAY when set, else a private Xvfb. Screenshots stay in the artefact
# folder when the test fails.
set -euo pipefail
BIN=$1
export ART=$2
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/e2e_lib.sh"
rm -rf "$ART"
mkdir -p "$ART"
work=$(mktemp -d)
pids=()
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
step() { echo "e2e: $*"; }
fail() {
  echo "FAIL: $*" >&2
  shot failure || true
  echo "screenshots kept in $ART" >&2
  exit 1
}

if [ -n "${KIV_TEST_DISPLAY:-}" ]; then
  export DISPLAY=$KIV_TEST_DISPLAY
else
  d=140
  while [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ]; do d=$((d + 1)); done
  Xvfb ":$d" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":$d"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
unset QT_QPA_PLATFORM KIV_RESOURCES_DIR
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw"
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
settings="$XDG_CONFIG_HOME/kivplayer/kivplayer.ini"

step "making the package"
"$BIN/e2e_fixtures" "$work/items" >/dev/null 2>&1 || fail "fixtures"
(cd "$work/items" && KIV_E2E_PW=secret "$BIN/kivpack" -o "$work/Demo.kiv" --password-env KIV_E2E_PW --iterations 1000 \
  --config szPlayerTitle=Demo clip.mkv next.ts book.pdf one.png two.jpg home.site >/dev/null) || fail "kivpack"

start() {
  "$BIN/kivplayer" "$@" >>"$work/program.log" 2>&1 &
  program=$!
  wait_for 20 xdotool search --sync --limit 1 --name '^kivplayer$' >/dev/null || fail "no window"
  sleep 1
}

# Window layout (the window is at 0,0, 1100 x 720, without a window manager): list rows, bars.
row_x=900
row_y() { echo $((99 + 24 * $1)); }
video_area="20 70 760 560"   # x y w h inside the content view
bar_y=697                    # transport bar
page_y=689                   # picture tab bar

# The password box is up: its field (dark grey) and the panel round it, over whatever the content view shows.
password_box() {
  shot 01_password && [ "$(unlike 01_password 270 355 250 14 0 0 0)" -gt 2000 ] &&
    near 01_password 300 362 40 44 52 && near 01_password 240 440 23 26 32
}
# How much text row n of the list holds in a shot (light on the list grey, or on the current row's blue).
row_text() { unlike "$1" 810 $(( $(row_y "$2") - 8 )) 120 16 50 50 50; }
# The first n rows of the list hold text; the first that does not is left in $unlisted.
rows_listed() {
  local i
  shot "$1"
  for i in $(seq 0 $(($2 - 1))); do
    unlisted=$i
    [ "$(row_text "$1" $i)" -gt 20 ] || return 1
  done
}
# The frequency of the sound played last is within lo..hi Hz (it is left in $tone).
tone_within() {
  tone=$("$BIN/e2e_fixtures" --tone "$SDL_DISKAUDIOFILE") && [ "$tone" -gt "$1" ] && [ "$tone" -lt "$2" ]
}
# The program has ended, within 30 s.
ended() {
  for _ in $(seq 300); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

step "starting with the package; the password box comes up"
start "$work/Demo.kiv"
wait_for 30 password_box || fail "no password box"
step "typing the password"
click 550 363
xdotool type --delay 40 secret
xdotool key Return
# Six rows of text under Contents, and no seventh.
wait_for 60 rows_listed 02_listed 6 || fail "row $unlisted not listed"
[ "$(row_text 02_listed 6)" -lt 5 ] || fail "a seventh row"

step "the first item, the clip, plays: its picture and its time move, its first audio track sounds"
picture_shown() { shot "$1" && [ "$(unlike "$1" 20 70 760 560 0 0 0)" -gt 10000 ]; }
wait_for 30 picture_shown 03_playing || fail "no picture"
time_moved() { shot 04_playing && [ "$(differing 03_playing 160 690 200 16 04_playing)" -gt 20 ]; }
wait_for 30 time_moved || fail "the time label stands still"
wait_for 30 tone_within 900 1100 || fail "first audio track: ${tone} Hz, not 1 kHz"

hover() { xdotool mousemove $(($1 - 8)) $(($2 - 7)) sleep 0.3 mousemove "$1" "$2" sleep 0.8; }
step "the second audio track is chosen through the track pop-up and sounds"
click 900 450 # the window takes the pointer's reports once it is active
hover 970 $bar_y
shot 06_tracks
click 955 624
xdotool mousemove 400 300
wait_for 30 tone_within 2850 3150 || fail "second audio track: ${tone} Hz, not 3 kHz"

step "the play mode becomes 'in order' through its pop-up"
hover 1003 $bar_y
shot 05_play_mode
click 1006 622
xdotool mousemove 400 300
sleep 0.5

step "at the end of the clip the next item plays by the play mode"
wait_for 60 shows 07_next 900 "$(row_y 1)" 33 176 235 || fail "the next item did not become current"
# Red until 3.5 s into the clip, blue after.
wait_for 30 shows 08_next_start 400 350 255 0 0 || fail "the MPEG-TS clip did not play from its first picture"
wait_for 30 tone_within 400 600 || fail "the next item does not sound: ${tone} Hz, not 500 Hz"

step "the PDF shows page 1 of 3, and page 2 after paging"
click $row_x "$(row_y 2)"
wait_for 30 shows 10_pdf 400 380 200 30 30 || fail "page 1 not shown"
click 617 $page_y
wait_for 30 shows 11_pdf_page2 400 380 30 160 60 || fail "page 2 not shown"

step "the pictures show"
click $row_x "$(row_y 3)"
wait_for 30 shows 12_picture 400 380 0 200 0 || fail "one.png not shown"
click $row_x "$(row_y 4)"
wait_for 30 shows 13_picture 400 380 220 0 220 || fail "two.jpg not shown"

step "the site shows its home page with its style"
click $row_x "$(row_y 5)"
wait_for 60 shows 14_site 400 300 255 200 0 || fail "the site's home page is not shown"

step "full screen and back (the picture tab bar's button, then Escape)"
click $row_x "$(row_y 3)"
wait_for 30 shows 15_picture 400 380 0 200 0 || fail "one.png not shown again"
click 1037 $page_y
wait_for 30 shows 20_fullscreen 1080 40 0 0 0 || fail "the title bar stays in full screen"
near 20_fullscreen 1037 $page_y 0 0 0 || fail "the tab bar stays in full screen"
xdotool key Escape
wait_for 30 shows 21_normal 1000 40 33 176 235 || fail "the title bar did not come back"
wait_for 30 shows 21_normal 900 "$(row_y 3)" 33 176 235 || fail "the list did not come back"

step "a second start hands a file to the running program and ends"
"$BIN/kivplayer" "$work/items/one.png" >>"$work/program.log" 2>&1 || fail "the second start failed"
wait_for 30 grep -q "one.png" "$settings" || fail "the handed file is not in the list"
wait_for 30 shows 30_handed_over 400 380 0 200 0 || fail "the handed picture is not shown"

step "quitting (Ctrl+Q) ends the program cleanly"
click 400 380
xdotool key ctrl+q
ended "$program" || fail "the program did not quit"
wait "$program" || fail "the program ended with status $?"
program=

step "the next start restores the list (the package asks for its password again: it is never stored)"
start
wait_for 30 rows_listed 40_restored 2 || fail "row $unlisted not restored"
# The history keeps no order: the rows come in the order of their paths' MD5 texts, and the first is
# selected; the package, selected, asks for its password.
md5() { printf '%s' "$1" | md5sum | cut -c1-32; }
demo_row=0
[[ "$(md5 "$work/items/one.png")" < "$(md5 "$work/Demo.kiv")" ]] && demo_row=1
[ "$demo_row" = 1 ] && click $row_x "$(row_y 1)"
wait_for 30 password_box || fail "the restored package does not ask for its password"
click 550 363
xdotool type --delay 40 secret
xdotool key Return
wait_for 60 rows_listed 42_relisted 6 || fail "the restored package is not listed after its password"
grep -q "Demo.kiv" "$settings" || fail "the package left the history"
grep -q "secret" "$settings" && fail "the password was stored"

step "quitting from full screen (Ctrl+Q: full screen hides every bar, the menu bar too)"
click 400 380 # the window takes the pointer's reports once it is active
click 1037 $bar_y
wait_for 30 shows 41_fullscreen 40 40 0 0 0 || fail "no full screen"
xdotool key ctrl+q
ended "$program" || fail "the program did not quit from full screen"
wait "$program" || fail "the second run ended with status $?"
program=
echo "e2e: passed"
