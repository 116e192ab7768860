# Sourced by the benchmark scripts that run the program: an X server of their own and a private home.
#   start_x_server     starts Xvfb on the first free display from :71, exports DISPLAY, sets XVFB_PID and
#                      waits until the server answers (the caller kills it)
#   private_home DIR   exports HOME and the XDG folders below DIR (the runtime folder private, 0700), the
#                      dummy sound driver and what Qt WebEngine needs as root
start_x_server() {
  local display=71
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

private_home() {
  export HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_DATA_HOME="$1/.local/share" XDG_CACHE_HOME="$1/.cache"
  export XDG_RUNTIME_DIR="$1/run" SDL_AUDIODRIVER=dummy
  export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}
