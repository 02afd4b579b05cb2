# Wine and a private X display for the Windows tests and the demo.
# Source this file; call winenv_start, then winenv_stop when done.
winenv_start() {
  local cache=${ZARVO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarvo}
  export WINEPREFIX=${ZARVO_WINEPREFIX:-$cache/wineprefix}
  export WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  # The display comes first: booting a new prefix starts the desktop process,
  # which keeps the display it was started with (none makes every window fail).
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

winenv_stop() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${ZARVO_XCOMPMGR_PID:-}" ] && kill "$ZARVO_XCOMPMGR_PID" 2>/dev/null
  [ -n "${ZARVO_XVFB_PID:-}" ] && kill "$ZARVO_XVFB_PID" 2>/dev/null
  ZARVO_XCOMPMGR_PID= ZARVO_XVFB_PID=
  return 0
}
