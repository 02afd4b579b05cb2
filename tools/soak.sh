#!/usr/bin/env bash
# The soak (./zarvo soak [MINUTES] runs it after the set-up and the Windows
# build): the demo edition under Wine (a prefix of its own, see below) on a
# private Xvfb display, against the demo operator site on a free port of
# 127.0.0.1, followed from the launcher to the demo game rendering in the
# main window (the same steps as the demo); then for MINUTES (default 30) every 10 s the client's private
# memory, handles, GDI and USER objects (build/win32/bin/soak_probe.exe,
# under the same wineserver) and whether the game's picture still changes,
# into build/soak/samples.csv; then first, last and maximum of each and the
# verdict (tools/soak_report.py). Last it closes the client as a player
# does: the main window's close button (which leads to the exit page in the
# launcher), the launcher's close button and Yes; and it checks that the
# client ends with exit code 0 within a second of the answer.
# Exit code 0 when the figures stayed flat and the client closed so.
set -uo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
out=$top/build/soak
probe=$top/build/win32/bin/soak_probe.exe
interval=10
say() { printf '[soak] %s\n' "$*"; }
minutes=${1:-30}
if [ $# -gt 1 ] || ! [[ $minutes =~ ^[0-9]+$ ]] || [ "$minutes" -lt 1 ]; then
  say "usage: tools/soak.sh [MINUTES] (a whole number of minutes, at least 1)"
  exit 2
fi
# shellcheck source=tools/demo_flow.sh
. "$top/tools/demo_flow.sh"
flow_have_build && [ -x "$probe" ] || { say "no Windows build: run ./zarvo soak"; exit 1; }
flow_read_edition
mkdir -p "$out"
rm -f "$out"/*.png "$out/samples.csv" "$out/summary.txt"

# A Wine prefix of its own (beside the one the tests use): its wineserver is
# stopped at the end without ending anyone else's programs, and in it
# windows are not left to a window manager. There is none on the private
# display, and Wine would wait 2 s for its answer at every hide of a
# window, which would make up nearly all of the close time (a real desktop
# answers at once; a small window manager such as evilwm answers, but moves
# the windows and loses their soft edges).
# shellcheck source=tools/winenv.sh
. "$top/tools/winenv.sh"
export ZARVO_WINEPREFIX=${ZARVO_WINEPREFIX:-$(winenv_default_prefix)}-soak
cleanup() {
  for p in $flow_client_pid $flow_site_pid; do kill "$p" 2>/dev/null; done
  winenv_stop
}
trap cleanup EXIT
# A display of its own: nothing of the user's pointer or focus for half an hour.
winenv_start --display || exit 1
winenv_unmanaged
say "private display $DISPLAY, Wine prefix $WINEPREFIX"
# A free port, so a demo or a test can run beside the soak.
flow_start_site 0 --pause 2500 || exit 1
say "demo operator site at $flow_site"
flow_prepare_start
flow_start_client "$out/client.log" /noshortcut
say "started the client"
shot() { # name what [crop]
  if import -window root ${3:+-crop "$3" +repage} "$out/$1.png"; then say "screenshot of $2: $out/$1.png"
  else say "the screenshot of $2 failed"; fi
}
flow_find_launcher || exit 1
flow_follow_to_game shot || exit 1
flow_find_main || exit 1

# The game area's pixels a little apart: the demo game moves its sun, so a
# game that renders changes them (asked up to three times, so a moment's
# pause of the game is not taken for a stop).
picture() { import -window root -crop "${flow_mw}x$((flow_mh - 60))+${flow_mx}+$((flow_my + 60))" +repage rgb:- 2>/dev/null | md5sum; }
renders() {
  local a b _
  a=$(picture)
  for _ in 1 2 3; do
    sleep 0.3
    b=$(picture)
    [ "$a" != "$b" ] && return 0
  done
  return 1
}

samples=$((minutes * 60 / interval + 1))
say "sampling every $interval s for $minutes min ($samples samples) into $out/samples.csv"
printf 'seconds,private_bytes,handles,gdi_objects,user_objects,renders\n' >"$out/samples.csv"
start=$SECONDS
line=
for i in $(seq 0 $((samples - 1))); do
  while [ $((SECONDS - start)) -lt $((i * interval)) ]; do sleep 0.2; done
  if ! line=$(wine "$probe" "$ZARVO_EDITION_EXENAME" 2>"$out/probe.err"); then
    say "the probe could not read the client at $((SECONDS - start)) s: $(cat "$out/probe.err")"
    flow_client_running || say "the client ended; see $out/client.log"
    exit 1
  fi
  line=${line//$'\r'/}
  declare -A f=()
  for word in $line; do f[${word%%=*}]=${word#*=}; done
  r=0
  renders && r=1
  printf '%d,%s,%s,%s,%s,%d\n' $((SECONDS - start)) "${f[private]}" "${f[handles]}" "${f[gdi]}" "${f[user]}" $r \
    >>"$out/samples.csv"
  if [ "$i" -eq 0 ]; then
    say "counted: handles by ${f[handles_from]}, GDI objects by ${f[gdi_from]}, USER objects by ${f[user_from]}"
  fi
  if [ $((i % 30)) -eq 0 ]; then
    say "$((SECONDS - start)) s: private $((f[private] >> 10)) KiB, handles ${f[handles]}, GDI ${f[gdi]}, USER ${f[user]}"
  fi
done
shot game_end "the game at the end of the soak" "${flow_mw}x${flow_mh}+${flow_mx}+${flow_my}"

python3 "$top/tools/soak_report.py" "$out/samples.csv" | tee "$out/summary.txt"
verdict=${PIPESTATUS[0]}

result=$verdict
if flow_close_main; then
  if [ "$flow_exit_code" = 0 ] && [ "$flow_close_ms" -le 1000 ]; then
    say "closed: exit code 0, $flow_close_ms ms after the answer" | tee -a "$out/summary.txt"
  else
    say "closed SLOWLY OR BADLY: exit code $flow_exit_code, $flow_close_ms ms after the answer (wanted 0 within 1000 ms)" |
      tee -a "$out/summary.txt"
    result=1
  fi
else
  say "the client did not close on request; stopping it" | tee -a "$out/summary.txt"
  flow_stop_client
  result=1
fi
[ "$result" -eq 0 ] || [ "$result" -eq 1 ] || result=1
exit "$result"
