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
bare=$top/build/win32/bin/bare_window.exe
out=$top/build/demo
say() { printf '[demo] %s\n' "$*"; }
keep=0
for word in "$@"; do
  case $word in
    --keep) keep=1 ;;
    *) say "unknown option '$word' (the one option is --keep)"; exit 2 ;;
  esac
done
# shellcheck source=tools/demo_flow.sh
. "$top/tools/demo_flow.sh"
flow_have_build || { say "no Windows build: run ./zarvo demo"; exit 1; }
have_display=0
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then have_display=1; fi
if [ $keep -eq 1 ] && [ $have_display -eq 0 ]; then
  say "--keep needs your display, and there is none (DISPLAY is unset or cannot be opened)"
  exit 1
fi
flow_read_edition
port=${ZARVO_EDITION_SITE##*:}
port=${port%%/*}
mkdir -p "$out"
rm -f "$out"/*.png

# shellcheck source=tools/winenv.sh
. "$top/tools/winenv.sh"
bare_pid=
cleanup() {
  for p in $flow_client_pid $bare_pid $flow_site_pid; do kill "$p" 2>/dev/null; done
  winenv_stop
}
trap cleanup EXIT

if [ $have_display -eq 1 ]; then
  say "using the display $DISPLAY"
  winenv_start
  private=0
else
  # A prefix of its own in which windows are not left to a window manager,
  # as the soak's: there is none on the private display, and Wine would wait
  # 2 s for one at every hide of a window, which made the close take 6 s.
  export ZARVO_WINEPREFIX=${ZARVO_WINEPREFIX:-$(winenv_default_prefix)}-demo
  winenv_start --display || exit 1
  winenv_unmanaged
  say "using a private display $DISPLAY with xcompmgr, Wine prefix $WINEPREFIX (windows not left to a window manager)"
  private=1
fi

# The demo runs the edition as built, against the site on its own port.
flow_start_site "$port" || exit 1
say "demo operator site at $flow_site"
flow_prepare_start

if [ $private -eq 1 ] && [ -x "$bare" ]; then
  # A plain desktop colour behind the launcher, so its soft edges show.
  wine "$bare" 1d3a52 >/dev/null 2>&1 &
  bare_pid=$!
  sleep 1
fi

flow_start_client "$out/client.log" /noshortcut
say "started the client"
flow_find_launcher || exit 1
shot() { # name what [crop]
  if import -window root ${3:+-crop "$3" +repage} "$out/$1.png"; then say "screenshot of $2: $out/$1.png"
  else say "the screenshot of $2 failed"; fi
}
followed=0
flow_follow_to_game shot && followed=1
if [ $keep -eq 1 ]; then
  say "the client stays open on $DISPLAY; close it (or press Ctrl+C here) to end the demo"
  wait "$flow_client_pid"
  say "the client closed (exit code $?)"
  flow_client_pid=
  [ $followed -eq 1 ] || exit 1
  exit 0
fi
# The step that failed has said why.
[ $followed -eq 1 ] || exit 1
if flow_client_running; then
  say "stopping the client"
  flow_stop_client
fi

# The main window before there are pages: a game page address on the command
# line (none of the frame addresses) starts the web stage at once, so the
# client shows its main window with the custom title bar.
rm -f "$out/main_window.png"
flow_start_client "$out/client-main.log" "${ZARVO_EDITION_SITE}/play/demo /noshortcut"
flow_find_main || exit 1
sleep 2
if ! import -window root -crop "${flow_mw}x${flow_mh}+${flow_mx}+${flow_my}" +repage "$out/main_window.png"; then
  say "the screenshot of the main window failed"
  exit 1
fi
say "screenshot of the main window: $out/main_window.png"
if flow_close_main; then
  say "the client closed (exit code $flow_exit_code, $flow_close_ms ms after the answer)"
else
  say "the client did not close; stopping it"
  flow_stop_client
fi
exit 0
