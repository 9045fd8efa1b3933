# Sourced by the scripts that run our programs under Wine: the project's own prefix (never ~/.wine), made whole
# on first use, and one persistent server, warmed up by a trivial program so that Wine's background services
# do not start inside the first program timed or tested. The caller stops the server when it is done.
pemrick_wine_prefix() {
  local root="$1"
  export WINEPREFIX="$root/build/wineprefix"
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
  # A prefix made before 32-bit Wine was installed cannot run 64-bit programs; the marker says it is whole.
  if [ ! -f "$WINEPREFIX/.pemrick-ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.pemrick-ready"
  fi
  # A server already running for this prefix (an earlier run's, or one started by hand) serves as well.
  wineserver -p 2>/dev/null || true
  wine cmd /c exit >/dev/null 2>&1 || true
}
