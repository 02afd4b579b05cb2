# Wine and a private X display for the Windows tests and the demo.
# Source this file; call winenv_start, then winenv_stop when done.
#
# The prefix is ZARVO_WINEPREFIX, else one of this checkout's own in the
# cache (winenv_default_prefix): two checkouts never share a wineserver.
ZARVO_WINENV_TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
winenv_default_prefix() {
  local cache=${ZARVO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarvo}
  local top=$ZARVO_WINENV_TOP
  printf '%s/wineprefix-%s-%s\n' "$cache" "$(basename "$top" | tr -c 'A-Za-z0-9_.\n-' _)" \
    "$(printf %s "$top" | md5sum | cut -c1-8)"
}

# A private Xvfb on the first free display from 91: a display another run
# takes at the same moment is given up for the next (Xvfb's lock file names
# the server that won it).
winenv_display() {
  local n i
  for n in $(seq 91 190); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    ZARVO_XVFB_PID=$!
    for i in $(seq 1 100); do
      kill -0 "$ZARVO_XVFB_PID" 2>/dev/null || break
      [ -e /tmp/.X11-unix/X$n ] && [ "$(tr -dc 0-9 </tmp/.X$n-lock 2>/dev/null)" = "$ZARVO_XVFB_PID" ] && break
      sleep 0.05
    done
    if kill -0 "$ZARVO_XVFB_PID" 2>/dev/null && [ "$(tr -dc 0-9 </tmp/.X$n-lock 2>/dev/null)" = "$ZARVO_XVFB_PID" ]; then
      export DISPLAY=:$n
      return 0
    fi
    kill "$ZARVO_XVFB_PID" 2>/dev/null
    wait "$ZARVO_XVFB_PID" 2>/dev/null
    ZARVO_XVFB_PID=
  done
  return 1
}

winenv_start() {
  export WINEPREFIX=${ZARVO_WINEPREFIX:-$(winenv_default_prefix)}
  export WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  # The display comes first: booting a new prefix starts the desktop process,
  # which keeps the display it was started with (none makes every window fail).
  if [ "${1:-}" = "--display" ]; then
    winenv_display || { echo "winenv: no free X display between :91 and :190" >&2; return 1; }
    xcompmgr -d "$DISPLAY" >/dev/null 2>&1 &
    ZARVO_XCOMPMGR_PID=$!
  fi
  local fresh=0
  [ -f "$WINEPREFIX/system.reg" ] || fresh=1
  if [ $fresh -eq 1 ]; then
    # A new prefix is made by its first program, and more of it is set up
    # in the background (services, COM and trust registrations): nothing
    # else runs in it until all of that has ended.
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  wineserver -p >/dev/null 2>&1
  wineboot -i >/dev/null 2>&1
  winenv_fonts
  winenv_frames
  if [ $fresh -eq 1 ] && [ -n "${ZARVO_WINE_INIT:-}" ]; then "$ZARVO_WINE_INIT"; fi
}

# Once per prefix: the Chinese faces the skins and texts use ("黑体", "幼圆",
# ...) and Arial are mapped onto the installed WenQuanYi and Liberation fonts,
# and the default UI faces link to WenQuanYi for CJK text, so GDI and GDI+
# draw them. Written as a UTF-16LE .reg file, which regedit reads under any
# locale.
winenv_fonts() {
  local marker=$WINEPREFIX/.zarvo-fonts reg
  [ -f "$marker" ] && return 0
  reg=$(mktemp --suffix=.reg) || return 0
  python3 - "$reg" <<'PY'
import sys
wqy = "WenQuanYi Zen Hei"
link = "wqy-zenhei.ttc,WenQuanYi Zen Hei"
multi = ",".join(f"{b:02x}" for b in (link + "\0\0").encode("utf-16-le"))
lines = ["Windows Registry Editor Version 5.00", "",
         "[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]"]
lines += [f'"{face}"="{wqy}"' for face in ("黑体", "幼圆", "宋体", "新宋体", "微软雅黑", "楷体")]
lines += ['"Arial"="Liberation Sans"', "",
          "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]"]
lines += [f'"{face}"=hex(7):{multi}' for face in ("Liberation Sans", "Tahoma", "Microsoft Sans Serif")]
with open(sys.argv[1], "wb") as f:
    f.write(("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-16-le"))
PY
  # Processes started from now on see the new faces.
  if wine regedit /S "$(winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1; then touch "$marker"; fi
  rm -f "$reg"
}

# Once per prefix: windows keep their whole non-client area, as on Windows,
# instead of leaving caption and frame to a window manager (there is none on
# the private display, and the main window paints its own title bar there).
winenv_frames() {
  local marker=$WINEPREFIX/.zarvo-frames
  [ -f "$marker" ] && return 0
  if wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1; then
    touch "$marker"
  fi
}

# Once per prefix: windows are not left to a window manager. On a private
# display there is none, and Wine would wait 2 s for its answer at every hide
# of a window (a closing client hides several). Wine then draws the frames
# of the few windows that have one (the message boxes) itself. Every Wine
# process reads it at its start, so the prefix's programs start again.
winenv_unmanaged() {
  [ -f "$WINEPREFIX/.zarvo-unmanaged" ] && return 0
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 &&
    touch "$WINEPREFIX/.zarvo-unmanaged"
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  wineserver -p >/dev/null 2>&1
  wineboot -i >/dev/null 2>&1
}

winenv_stop() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${ZARVO_XCOMPMGR_PID:-}" ] && kill "$ZARVO_XCOMPMGR_PID" 2>/dev/null
  [ -n "${ZARVO_XVFB_PID:-}" ] && kill "$ZARVO_XVFB_PID" 2>/dev/null
  ZARVO_XCOMPMGR_PID= ZARVO_XVFB_PID=
  return 0
}
