#!/usr/bin/env bash
# Runs a Windows program under the project's own Wine prefix (never ~/.wine), quietly.
# PEMRICK_WINEPREFIX may point elsewhere; the default sits in the build tree.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${PEMRICK_WINEPREFIX:-$here/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64

# A test program that shares something with others on this prefix (the registry, the command pipe's fixed
# names) names it in PEMRICK_TEST_LOCKS (comma-separated). It runs holding a lock per name, taken in name
# order, so programs of two ctest runs side by side (x64 beside x86) never hold the same one at once. This
# script holds them; Wine gets none of the descriptors, since a Wine server or service that the program
# happens to start would keep them, and every later holder would wait for ever.
lock_fds=()
if [ -n "${PEMRICK_TEST_LOCKS:-}" ]; then
  mkdir -p "$WINEPREFIX"
  for lock in $(tr ',' '\n' <<<"$PEMRICK_TEST_LOCKS" | sort -u); do
    exec {fd}>"$WINEPREFIX/.pemrick-lock-$lock"
    flock "$fd"
    lock_fds+=("$fd")
  done
fi
run_wine() {
  local fd
  for fd in "${lock_fds[@]}"; do eval "exec $fd>&-"; done
  exec wine "$@"
}

# Now and then, on a loaded machine, Wine's loader fails to start a program at all ("ShellExecuteEx failed:
# Internal error") before any of its code runs. That start is tried again, up to three times in all; a
# program that started is never run twice, whatever its result.
err="$(mktemp)"
trap 'rm -f "$err"' EXIT
for attempt in 1 2 3; do
  (run_wine "$@") 2>"$err"
  status=$?
  if [ "$attempt" -lt 3 ] && grep -q "ShellExecuteEx failed: Internal error" "$err"; then
    sleep 1
    continue
  fi
  cat "$err" >&2
  exit $status
done
