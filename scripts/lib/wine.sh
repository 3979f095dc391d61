# The wine set-up of the scripts that run the Windows programs (scripts/test-windows and
# scripts/test-packages). Source it: . scripts/lib/wine.sh
#
# wine_environment PREFIX  exports what every wine call of the script runs with: the 32-bit
#                          prefix PREFIX, no Mono or Gecko installer (none may wait for a click on
#                          the invisible display), no wine debug output
# wine_display WHO SCREEN  starts an Xvfb of its own (it picks a free display number itself) with
#                          the screen SCREEN (WIDTHxHEIGHTxDEPTH) and exports DISPLAY; fails,
#                          saying so as WHO, when Xvfb does not start or gives no number
# wine_prefix LOG [fresh]  makes the prefix when it has none (afresh with "fresh"), its windows
#                          unmanaged; wineboot's output goes to LOG
# wine_stop                stops what these started: the prefix's wine server and the display

WINE_XVFB_PID=""
WINE_DISPLAY_FILE=""

wine_environment() {
  export WINEPREFIX=$1 WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
}

wine_display() {
  local who=$1 screen=$2
  WINE_DISPLAY_FILE=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$WINE_DISPLAY_FILE" >/dev/null 2>&1 &
  WINE_XVFB_PID=$!
  for _ in $(seq 1 100); do
    [ -s "$WINE_DISPLAY_FILE" ] && break
    if ! kill -0 "$WINE_XVFB_PID" 2>/dev/null; then echo "$who: Xvfb did not start" >&2; return 1; fi
    sleep 0.1
  done
  if [ ! -s "$WINE_DISPLAY_FILE" ]; then echo "$who: Xvfb gave no display number" >&2; return 1; fi
  export DISPLAY=":$(head -n1 "$WINE_DISPLAY_FILE" | tr -dc '0-9')"
}

wine_prefix() {
  local log=$1 fresh=${2:-}
  if [ "$fresh" != fresh ] && [ -f "$WINEPREFIX/system.reg" ]; then return 0; fi
  rm -rf "$WINEPREFIX" && mkdir -p "$(dirname "$WINEPREFIX")" || return 1
  wineboot -i >"$log" 2>&1
  # Xvfb runs no window manager: unmanaged windows keep wine from waiting for one at every show
  # and hide.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$log" 2>&1
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ]
}

wine_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "$WINE_XVFB_PID" ]; then
    kill "$WINE_XVFB_PID" >/dev/null 2>&1 || true
    wait "$WINE_XVFB_PID" 2>/dev/null || true
    WINE_XVFB_PID=""
  fi
  if [ -n "$WINE_DISPLAY_FILE" ]; then rm -f "$WINE_DISPLAY_FILE"; WINE_DISPLAY_FILE=""; fi
}
