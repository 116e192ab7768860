# Helpers of the end-to-end test: screenshots, pixels and waiting, over the X server in $DISPLAY.
# Screenshots go to $ART (kept as artefacts of a failed run).

shot() { import -window root "$ART/$1.png" 2>/dev/null; }

# The colour at x y of a screenshot, as "r,g,b".
pixel() {
  convert "$ART/$1.png" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info:
}

# True when the colour at x y of a screenshot is within 40 per channel of r g b.
near() {
  local c
  c=$(pixel "$1" "$2" "$3")
  IFS=, read -r pr pg pb <<<"$c"
  local d=40
  (( ${pr} - $4 < d && $4 - ${pr} < d && ${pg} - $5 < d && $5 - ${pg} < d && ${pb} - $6 < d && $6 - ${pb} < d ))
}

# How many pixels of the region w x h at x y differ between two screenshots.
differing() {
  convert "$ART/$1.png" -crop "$4x$5+$2+$3" +repage "$ART/.a.png"
  convert "$ART/$6.png" -crop "$4x$5+$2+$3" +repage "$ART/.b.png"
  compare -metric AE -fuzz 8% "$ART/.a.png" "$ART/.b.png" null: 2>&1 | sed 's/[^0-9].*//'
}

# How many pixels of the region differ from the colour r g b (fuzz 10 %).
unlike() {
  convert "$ART/$1.png" -crop "$4x$5+$2+$3" +repage -fuzz 10% -fill black -opaque "rgb($6,$7,$8)" \
    -fill white +opaque black -format '%[fx:int(mean*w*h)]' info:
}

# Runs the command until it succeeds, at most $1 seconds.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.2
  done
}

# The pointer comes in beside the target first, as a hand does, so the control sees it enter.
click() { xdotool mousemove $(($1 - 4)) $(($2 - 3)) sleep 0.2 mousemove "$1" "$2" sleep 0.2 click 1; sleep 0.3; }
double_click() { xdotool mousemove "$1" "$2" sleep 0.1 click --repeat 2 --delay 80 1; sleep 0.2; }

# Takes a screenshot and tells whether x y shows the colour r g b.
shows() { shot "$1" && near "$@"; }
