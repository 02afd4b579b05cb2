# The steps ./zarvo demo and ./zarvo soak share: the demo operator site, the
# demo edition's client (zarvomc.exe) under Wine in a start folder of its
# own, following its pages from the launcher to the game rendering in the
# main window, and closing the main window as a player does.
# Source it with top (the checkout), out (the output folder) and say set,
# after winenv_start; each step says what went wrong through say.
flow_exe=$top/build/win32/bin/zarvomc.exe
flow_edition=$top/build/win32/edition/edition.env
flow_site_pid= flow_client_pid= flow_client_log=

flow_have_build() { [ -x "$flow_exe" ] && [ -f "$flow_edition" ]; }

# The edition's settings (ZARVO_EDITION_TITLE, ZARVO_EDITION_SITE, ...).
flow_read_edition() {
  # shellcheck source=/dev/null
  . "$flow_edition"
}

# flow_start_site PORT [OPTIONS...]: the demo site on 127.0.0.1:PORT (0: a
# free port) in flow_site, offering the signed demo loader when the build has
# one, with the site's OPTIONS ("--pause MS": its pages log in and pick a
# server by themselves; without it they wait for the player, see
# flow_follow_to_game). It stops by itself when this shell ends.
flow_site_plays=0
flow_start_site() {
  local port=$1 loader=()
  shift
  flow_site_plays=0
  case " $* " in *" --pause "*) flow_site_plays=1 ;; esac
  rm -f "$out/site.ready" "$out/site.requests"
  [ -f "$top/build/win32/bin/loader_signed.dll" ] && loader=(--loader "$top/build/win32/bin/loader_signed.dll")
  python3 "$top/tools/demo/site.py" --port "$port" --title "$ZARVO_EDITION_TITLE" --ready "$out/site.ready" \
    "${loader[@]}" --watch-pid $$ "$@" --log "$out/site.requests" >"$out/site.log" 2>&1 &
  flow_site_pid=$!
  local _
  for _ in $(seq 1 100); do [ -f "$out/site.ready" ] && break; sleep 0.1; done
  if [ ! -f "$out/site.ready" ]; then
    say "the demo site did not start (port $port busy?), see $out/site.log"
    return 1
  fi
  flow_site=http://127.0.0.1:$(cat "$out/site.ready")
}

# The client's start folder, $out/run: a "data" folder whose "mc.cfg" turns
# the log on (on Wine's standard error until "[ZARVO-DEBUG]" sends it to the
# console), and a "config.lua" that, when the site is not on the edition's
# own port, points every address of the built-in script at it (pages, the
# plug-in setup and the client's own upgrade files).
flow_prepare_start() {
  rm -rf "$out/run"
  mkdir -p "$out/run/data"
  printf 'mclog\r\n' >"$out/run/data/mc.cfg"
  printf '_launcher:setEnvironment("[ZARVO-DEBUG]", "YES")\n' >"$out/run/config.lua"
  [ "$flow_site" = "$ZARVO_EDITION_SITE" ] && return 0
  cat >>"$out/run/config.lua" <<EOF
local from, to = "${ZARVO_EDITION_SITE//./%.}", "$flow_site"
for _, name in ipairs({"addWebWindow", "setFrameURLs", "setQuietURLs", "setExitURL", "setupPlugin", "checkMC"}) do
  local real = _launcher[name]
  _Launcher[name] = function(self, ...)
    local args = {...}
    for i = 1, select("#", ...) do
      if type(args[i]) == "string" then args[i] = (string.gsub(args[i], from, to)) end
    end
    return real(self, unpack(args, 1, select("#", ...)))
  end
end
EOF
}

# flow_start_client LOG ARGS...: the client in the start folder, its output
# in LOG; the demo loader notes its calls in $out/loader.log.
flow_start_client() {
  flow_client_log=$1
  shift
  rm -f "$out/loader.log"
  local loader_log
  loader_log=$(winepath -w "$out/loader.log" 2>/dev/null)
  (cd "$out/run" && ZARVO_LOADER_LOG=$loader_log WINEDEBUG=-all,warn+seh exec wine "$flow_exe" "$@") \
    >"$flow_client_log" 2>&1 &
  flow_client_pid=$!
}

flow_client_running() { [ -n "$flow_client_pid" ] && kill -0 "$flow_client_pid" 2>/dev/null; }

# Waits until the client's log has the text count times (the debugger copy
# of a line, "dispatch_exception", not counted).
flow_wait_log() { # text count seconds
  local i
  for i in $(seq 1 $(($3 * 4))); do
    [ "$(flow_log_count "$1")" -ge "$2" ] && return 0
    flow_client_running || return 1
    sleep 0.25
  done
  return 1
}

# The launcher is the visible window of the client that is 1200 x 780; its
# place in flow_lx, flow_ly.
flow_find_launcher() {
  local launcher= w _
  for _ in $(seq 1 120); do
    for w in $(xdotool search --onlyvisible --classname zarvomc.exe 2>/dev/null); do
      if xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 1200x780'; then launcher=$w; break; fi
    done
    [ -n "$launcher" ] && break
    flow_client_running || break
    sleep 0.5
  done
  if [ -z "$launcher" ]; then
    say "the launcher did not show; see $flow_client_log"
    return 1
  fi
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$launcher")"
  flow_lx=$X flow_ly=$Y
}

# Where a player clicks in the launcher: an empty part of the page (which
# sits at 440, 278), and the first server of the drawn list as the site
# writes it.
flow_page_spot="800 600" flow_first_server="527 403"

# As a player logs in: a click on the drawn login page, Tab to its first
# field, the account typed, Tab, the password typed (Enter is the caller's,
# after its screenshot of the filled-in form).
flow_type_login() { # account password
  local x y
  read -r x y <<<"$flow_page_spot"
  xdotool mousemove $((flow_lx + x)) $((flow_ly + y)) sleep 0.3 click 1 sleep 0.3
  xdotool key Tab sleep 0.2
  xdotool type --delay 60 "$1"
  xdotool key Tab sleep 0.2
  xdotool type --delay 60 "$2"
}

flow_click_first_server() {
  local x y
  read -r x y <<<"$flow_first_server"
  xdotool mousemove $((flow_lx + x)) $((flow_ly + y)) sleep 0.3 click 1
}

# flow_follow_to_game SHOT: from the login page to the demo game rendering
# in the main window, calling SHOT name what [crop] at each step (the
# launcher with the login page, the server list, the game address reached,
# the main window waiting for the game parameters, the game rendering).
# When the site waits for the player, this logs in by typing into the drawn
# form and picks the first server with a click. Fails, with one line
# saying why, when the site receives no login or the game does not render.
flow_follow_to_game() {
  local shot=$1 crop="1200x780+${flow_lx}+${flow_ly}" _
  # The login page shows once its scripts run (and sends its form after
  # the site's pause when it plays by itself).
  if flow_wait_log "done in window" 1 60; then sleep 1; else say "the login page did not show; see $flow_client_log"; fi
  if [ "$flow_site_plays" = 0 ]; then
    flow_type_login demo "demo-$$"
    sleep 0.5
    say "typed an account and a password into the login page"
  fi
  "$shot" launcher "the launcher with the login page" "$crop"
  if [ "$flow_site_plays" = 0 ]; then
    xdotool key Return
    say "pressed Enter"
  fi
  local shown=0
  flow_wait_log "done in window" 2 60 && shown=1
  # The site notes every login form it receives ("login account=...");
  # without one the form never left the page, whatever shows.
  local login
  login=$(grep -a "^login " "$out/site.requests" 2>/dev/null | tail -n 1)
  if [ -z "$login" ]; then
    say "the site received no login (no POST /login in $out/site.requests): the login form was not sent; see $flow_client_log"
    return 1
  fi
  if [ $shown = 0 ]; then
    say "the server list did not show; see $flow_client_log"
    return 1
  fi
  sleep 1
  "$shot" servers "the server list" "$crop"
  if [ "$flow_site_plays" = 0 ]; then
    say "the site received: $login"
    flow_click_first_server
    say "clicked the first server"
  fi
  if ! flow_wait_log "[MC] Found game url" 1 60; then
    say "the game address was not reached; see $flow_client_log and $out/site.requests"
    return 1
  fi
  say "$(grep -a -F '[MC] Found game url' "$flow_client_log" | grep -a -v dispatch_exception | head -1 | sed 's/.*\[MC\]/[MC]/; s/"$//')"
  sleep 1
  "$shot" game_url "the game address reached"
  if ! flow_wait_log "[MC] No game window, continue loop main window." 1 20; then
    say "no main window waits for the game parameters in this build"
    return 1
  fi
  sleep 2
  "$shot" main_window_waiting "the main window waiting for the game parameters"
  for _ in $(seq 1 120); do
    if grep -q render "$out/loader.log" 2>/dev/null; then
      sleep 2
      "$shot" game "the demo game rendering in the main window"
      return 0
    fi
    flow_client_running || break
    sleep 0.25
  done
  say "the demo game did not render; see $flow_client_log"
  return 1
}

# The main window is the widest visible window with the title (the panels
# carry it too): its id in flow_main, its place and size in flow_mx,
# flow_my, flow_mw, flow_mh.
flow_find_main() {
  local w _ X Y WIDTH HEIGHT SCREEN WINDOW
  flow_main=
  for _ in $(seq 1 120); do
    for w in $(xdotool search --onlyvisible --name "^${ZARVO_EDITION_TITLE}\$" 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      [ "$WIDTH" -ge 900 ] && { flow_main=$w; break; }
    done
    [ -n "$flow_main" ] && break
    flow_client_running || break
    sleep 0.5
  done
  if [ -z "$flow_main" ]; then
    say "the main window did not show; see $flow_client_log"
    return 1
  fi
  eval "$(xdotool getwindowgeometry --shell "$flow_main")"
  flow_mx=$X flow_my=$Y flow_mw=$WIDTH flow_mh=$HEIGHT
}

# How many times the client's log has the text (debugger copies not counted),
# and the last line with it.
flow_log_count() { grep -a -F -- "$1" "$flow_client_log" | grep -a -c -v dispatch_exception; }
flow_log_line() { grep -a -F -- "$1" "$flow_client_log" | grep -a -v dispatch_exception | tail -n 1 | tr -d '\r'; }

# The client's question: a new visible window with the title that is not
# the launcher or the main window (both at least 900 wide), in flow_asked.
flow_find_question() { # windows-before seconds
  local w _ X Y WIDTH HEIGHT SCREEN WINDOW
  flow_asked=
  for _ in $(seq 1 $(($2 * 4))); do
    for w in $(xdotool search --onlyvisible --name "^${ZARVO_EDITION_TITLE}\$" 2>/dev/null); do
      grep -qx "$w" <<<"$1" && continue
      eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
      [ "${WIDTH:-0}" -lt 900 ] && { flow_asked=$w; return 0; }
    done
    flow_client_running || return 1
    sleep 0.25
  done
  return 1
}

# As a player closes the client: the main window's close button (the
# rightmost caption button). When the edition has an exit page, that brings
# back the launcher with it; then the launcher's close button (where the
# built-in script puts it). Then Yes (Return) in the question, and up to
# 20 s for the client to end: flow_exit_code has its exit code and
# flow_close_ms the time from the answer to its end. Fails when no question
# shows or the client does not end.
flow_close_main() {
  local before exits shown asks answered _
  flow_exit_code= flow_close_ms=
  before=$(xdotool search --onlyvisible --name "^${ZARVO_EDITION_TITLE}\$" 2>/dev/null)
  exits=$(flow_log_count "[MC] Exit to ") shown=$(flow_log_count "[MC] Show frame window, 0, 0")
  asks=$(grep -c '_t=' "$out/site.requests" 2>/dev/null)
  xdotool mousemove $((flow_mx + flow_mw - 22)) $((flow_my + 12)) sleep 0.3 click 1
  if ! flow_find_question "$before" 5; then
    if flow_wait_log "[MC] Exit to " $((exits + 1)) 5 && flow_wait_log "[MC] Show frame window, 0, 0" $((shown + 1)) 20; then
      say "the main window went to the exit page in the launcher: $(flow_log_line "[MC] Exit to " | sed 's/.*Exit to //')"
      # The exit page (an address the client stamps with "_t") has arrived,
      # and a little later its scripts have run.
      for _ in $(seq 1 40); do
        [ "$(grep -c '_t=' "$out/site.requests" 2>/dev/null)" -gt "${asks:-0}" ] && break
        sleep 0.25
      done
      sleep 2
      import -window root -crop "1200x780+${flow_lx}+${flow_ly}" +repage "$out/exit_page.png" 2>/dev/null
      before=$(xdotool search --onlyvisible --name "^${ZARVO_EDITION_TITLE}\$" 2>/dev/null)
      # The middle of the close button at 1146, 148 (56 x 45).
      xdotool mousemove $((flow_lx + 1174)) $((flow_ly + 170)) sleep 0.3 click 1
      flow_find_question "$before" 15
    fi
  fi
  if [ -z "$flow_asked" ]; then
    say "no question showed after the close button"
    return 1
  fi
  xdotool key --window "$flow_asked" Return 2>/dev/null
  answered=$EPOCHREALTIME
  for _ in $(seq 1 1000); do
    flow_client_running || break
    sleep 0.02
  done
  if flow_client_running; then
    say "the client did not close within 20 s of the answer"
    return 1
  fi
  flow_close_ms=$(awk -v a="$answered" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d", (b - a) * 1000 }')
  wait "$flow_client_pid"
  flow_exit_code=$?
  flow_client_pid=
}

flow_stop_client() {
  if flow_client_running; then
    kill "$flow_client_pid" 2>/dev/null
    wait "$flow_client_pid" 2>/dev/null
  fi
  flow_client_pid=
}
