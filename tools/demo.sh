#!/usr/bin/env bash
# The demo edition (editions/demo, built as zarvomc.exe) under Wine
# (./zarvo demo runs it after the set-up and the Windows build): starts the
# demo operator site on 127.0.0.1, runs the client
# on the user's display when there is one, otherwise on a private Xvfb with a
# compositing manager, and follows the pages: the launcher with the login
# page (build/demo/launcher.png), which sends its form by itself, the server
# list (servers.png), the game address that ends the launcher's stage
# (game_url.png), the main window waiting for the game parameters
# (main_window_waiting.png) and the demo game rendering in it (game.png).
# Then it stops the client and shows the main window's custom title bar on
# its own (main_window.png). With --keep (on the user's display
# only) the client stays open instead, until the user closes it.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
exe=$top/build/win32/bin/zarvomc.exe
bare=$top/build/win32/bin/bare_window.exe
edition=$top/build/win32/edition/edition.env
out=$top/build/demo
say() { printf '[demo] %s\n' "$*"; }
keep=0
for word in "$@"; do
  case $word in
    --keep) keep=1 ;;
    *) say "unknown option '$word' (the one option is --keep)"; exit 2 ;;
  esac
done
[ -x "$exe" ] && [ -f "$edition" ] || { say "no Windows build: run ./zarvo demo"; exit 1; }
have_display=0
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then have_display=1; fi
if [ $keep -eq 1 ] && [ $have_display -eq 0 ]; then
  say "--keep needs your display, and there is none (DISPLAY is unset or cannot be opened)"
  exit 1
fi
# shellcheck source=/dev/null
. "$edition"
port=${ZARVO_EDITION_SITE##*:}
port=${port%%/*}
mkdir -p "$out/run"
rm -f "$out"/*.png "$out/site.ready" "$out/site.requests"
# Log lines on Wine's standard error until "mc.cfg" (in the start folder's
# "data" folder) sends them to the console.
mkdir -p "$out/run/data"
printf 'mclog\r\n' >"$out/run/data/mc.cfg"
printf '_launcher:setEnvironment("[ZARVO-DEBUG]", "YES")\n' >"$out/run/config.lua"

# shellcheck source=tools/winenv.sh
. "$top/tools/winenv.sh"
site_pid= client_pid= bare_pid=
cleanup() {
  for p in $client_pid $bare_pid $site_pid; do kill "$p" 2>/dev/null; done
  winenv_stop
}
trap cleanup EXIT

if [ $have_display -eq 1 ]; then
  say "using the display $DISPLAY"
  winenv_start
  private=0
else
  winenv_start --display
  say "using a private display $DISPLAY with xcompmgr"
  private=1
fi

# The game page offers the demo loader's parameters once the build has one.
loader=()
[ -f "$top/build/win32/bin/loader_signed.dll" ] && loader=(--loader "$top/build/win32/bin/loader_signed.dll")
python3 "$top/tools/demo/site.py" --port "$port" --title "$ZARVO_EDITION_TITLE" --ready "$out/site.ready" \
  "${loader[@]}" --watch-pid $$ --pause 2500 --log "$out/site.requests" >"$out/site.log" 2>&1 &
site_pid=$!
for _ in $(seq 1 100); do [ -f "$out/site.ready" ] && break; sleep 0.1; done
[ -f "$out/site.ready" ] || { say "the demo site did not start (port $port busy?), see $out/site.log"; exit 1; }
say "demo operator site at $ZARVO_EDITION_SITE"

if [ $private -eq 1 ] && [ -x "$bare" ]; then
  # A plain desktop colour behind the launcher, so its soft edges show.
  wine "$bare" 1d3a52 >/dev/null 2>&1 &
  bare_pid=$!
  sleep 1
fi

# The demo loader notes its calls here, so the demo knows when it renders.
rm -f "$out/loader.log"
loader_log=$(winepath -w "$out/loader.log" 2>/dev/null)
(cd "$out/run" && ZARVO_LOADER_LOG=$loader_log WINEDEBUG=-all,warn+seh exec wine "$exe" /noshortcut) \
  >"$out/client.log" 2>&1 &
client_pid=$!
say "started the client"

# The launcher is the visible window of the client that is 1200 x 780.
launcher=
for _ in $(seq 1 120); do
  for w in $(xdotool search --onlyvisible --classname zarvomc.exe 2>/dev/null); do
    if xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 1200x780'; then launcher=$w; break; fi
  done
  [ -n "$launcher" ] && break
  kill -0 "$client_pid" 2>/dev/null || break
  sleep 0.5
done
if [ -z "$launcher" ]; then
  say "the launcher did not show; see $out/client.log"
  exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$launcher")"
lx=$X ly=$Y
# Waits until the client's log has the text count times (the debugger copy
# of a line, "dispatch_exception", not counted).
wait_log() { # text count seconds
  local i
  for i in $(seq 1 $(($3 * 4))); do
    [ "$(grep -a -F -- "$1" "$out/client.log" | grep -a -c -v dispatch_exception)" -ge "$2" ] && return 0
    kill -0 "$client_pid" 2>/dev/null || return 1
    sleep 0.25
  done
  return 1
}
shot() { # name what [crop]
  if import -window root ${3:+-crop "$3" +repage} "$out/$1.png"; then say "screenshot of $2: $out/$1.png"
  else say "the screenshot of $2 failed"; fi
}
crop="1200x780+${lx}+${ly}"
# The login page shows once its scripts run; it sends its form after 2.5 s.
if wait_log "done in window" 1 60; then sleep 1; else say "the login page did not show; see $out/client.log"; fi
shot launcher "the launcher with the login page" "$crop"
if wait_log "done in window" 2 60; then
  sleep 1
  shot servers "the server list" "$crop"
else
  say "the server list did not show; see $out/client.log"
fi
if wait_log "[MC] Found game url" 1 60; then
  say "$(grep -a -F '[MC] Found game url' "$out/client.log" | grep -a -v dispatch_exception | head -1 | sed 's/.*\[MC\]/[MC]/; s/"$//')"
  sleep 1
  shot game_url "the game address reached"
  if wait_log "[MC] No game window, continue loop main window." 1 20; then
    sleep 2
    shot main_window_waiting "the main window waiting for the game parameters"
    rendered=0
    for _ in $(seq 1 120); do
      grep -q render "$out/loader.log" 2>/dev/null && { rendered=1; break; }
      kill -0 "$client_pid" 2>/dev/null || break
      sleep 0.25
    done
    if [ $rendered -eq 1 ]; then
      sleep 2
      shot game "the demo game rendering in the main window"
    else
      say "the demo game did not render; see $out/client.log"
    fi
  else
    say "no main window waits for the game parameters in this build"
  fi
else
  say "the game address was not reached; see $out/client.log and $out/site.requests"
fi
if [ $keep -eq 1 ]; then
  say "the client stays open on $DISPLAY; close it (or press Ctrl+C here) to end the demo"
  wait "$client_pid"
  say "the client closed (exit code $?)"
  client_pid=
  exit 0
fi
if kill -0 "$client_pid" 2>/dev/null; then
  say "stopping the client"
  kill "$client_pid" 2>/dev/null
  wait "$client_pid" 2>/dev/null
fi
client_pid=

# The main window before there are pages: a game page address on the command
# line (none of the frame addresses) starts the web stage at once, so the
# client shows its main window with the custom title bar.
rm -f "$out/main_window.png"
(cd "$out/run" && exec wine "$exe" "${ZARVO_EDITION_SITE}/play/demo /noshortcut") >"$out/client-main.log" 2>&1 &
client_pid=$!
main=
# The main window is the widest visible window with the title (the panels
# carry it too).
for _ in $(seq 1 120); do
  for w in $(xdotool search --onlyvisible --name "^${ZARVO_EDITION_TITLE}\$" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -ge 900 ] && { main=$w; break; }
  done
  [ -n "$main" ] && break
  kill -0 "$client_pid" 2>/dev/null || break
  sleep 0.5
done
if [ -z "$main" ]; then
  say "the main window did not show; see $out/client-main.log"
  exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$main")"
mx=$X my=$Y mw=$WIDTH mh=$HEIGHT
sleep 2
if ! import -window root -crop "${mw}x${mh}+${mx}+${my}" +repage "$out/main_window.png"; then
  say "the screenshot of the main window failed"
  exit 1
fi
say "screenshot of the main window: $out/main_window.png"
# Its close button (the rightmost caption button), then Yes.
xdotool mousemove $((mx + mw - 22)) $((my + 12)) sleep 0.3 click 1
for _ in $(seq 1 60); do
  asked=$(xdotool search --onlyvisible --name "^${ZARVO_EDITION_TITLE}\$" 2>/dev/null | grep -v "^$main\$" | head -n 1)
  [ -n "$asked" ] && { xdotool key --window "$asked" Return 2>/dev/null; break; }
  sleep 0.25
done
for _ in $(seq 1 80); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.25; done
if kill -0 "$client_pid" 2>/dev/null; then
  say "the client did not close; stopping it"
else
  wait "$client_pid"
  say "the client closed (exit code $?)"
fi
client_pid=
exit 0
