# Wine and a private X display for the Windows tests and the demo.
# Source this file; call winenv_start, then winenv_stop when done.
winenv_start() {
  local cache=${ZARVO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarvo}
  export WINEPREFIX=${ZARVO_WINEPREFIX:-$cache/wineprefix}
  export WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  local fresh=0
  [ -f "$WINEPREFIX/system.reg" ] || fresh=1
  wineserver -p >/dev/null 2>&1
  wineboot -i >/dev/null 2>&1
  if [ $fresh -eq 1 ] && [ -n "${ZARVO_WINE_INIT:-}" ]; then "$ZARVO_WINE_INIT"; fi
  if [ "${1:-}" = "--display" ]; then
    local n
    for n in $(seq 91 140); do
      [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break
    done
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    ZARVO_XVFB_PID=$!
    local i
    for i in $(seq 1 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
    export DISPLAY=:$n
    xcompmgr -d :$n >/dev/null 2>&1 &
    ZARVO_XCOMPMGR_PID=$!
  fi
}

winenv_stop() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${ZARVO_XCOMPMGR_PID:-}" ] && kill "$ZARVO_XCOMPMGR_PID" 2>/dev/null
  [ -n "${ZARVO_XVFB_PID:-}" ] && kill "$ZARVO_XVFB_PID" 2>/dev/null
  ZARVO_XCOMPMGR_PID= ZARVO_XVFB_PID=
  return 0
}
