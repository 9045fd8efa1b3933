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

# A test program that has not ended after PEMRICK_HANG_SECONDS (set by ctest from the program's timeout) has
# hung: every thread of it is shown (through gdb where the machine has it, else the kernel's view of each
# thread), it is killed, and it is run once more, so the run still ends with a verdict on every test and the
# output says what hung and where. A program that ended is never run twice, whatever its result.
hang_seconds="${PEMRICK_HANG_SECONDS:-0}"
show_threads() {
  local pid="$1" task
  echo "wine-run: $(basename "$2") has not ended after ${hang_seconds} s; its threads:"
  if command -v gdb >/dev/null 2>&1; then
    timeout 60 gdb -p "$pid" -batch -ex "info threads" -ex "thread apply all bt 16" 2>&1 |
      grep -v '^\(warning\|Download\|\[New LWP\|\[Thread debugging\|Using host libthread_db\)'
  fi
  for task in /proc/"$pid"/task/*; do
    echo "  thread $(basename "$task") $(cat "$task/comm" 2>/dev/null) state $(cut -d' ' -f3 "$task/stat" 2>/dev/null)" \
         "wchan $(cat "$task/wchan" 2>/dev/null) syscall $(cut -d' ' -f1 "$task/syscall" 2>/dev/null)"
  done
}

# Runs the program once; 124 when it hung.
run_watched() {
  (run_wine "$@") 2>"$err" &
  local pid=$! watchdog="" status
  rm -f "$hung"
  if [ "$hang_seconds" -gt 0 ]; then
    (
      # The sleep goes with the watchdog, so nothing of it keeps ctest's output open.
      trap 'kill "$nap" 2>/dev/null; exit 0' TERM
      sleep "$hang_seconds" &
      nap=$!
      wait "$nap"
      if kill -0 "$pid" 2>/dev/null; then
        touch "$hung"
        show_threads "$pid" "$@"
        kill -KILL "$pid" 2>/dev/null
      fi
    ) &
    watchdog=$!
  fi
  wait "$pid" 2>/dev/null
  status=$?
  if [ -n "$watchdog" ]; then
    kill "$watchdog" 2>/dev/null
    wait "$watchdog" 2>/dev/null
  fi
  if [ -f "$hung" ]; then
    cat "$err" >&2
    return 124
  fi
  return $status
}

# Now and then, on a loaded machine, Wine's loader fails to start a program at all ("ShellExecuteEx failed:
# Internal error") before any of its code runs. That start is tried again, up to three times in all.
err="$(mktemp)"
hung="$(mktemp -u)"
trap 'rm -f "$err" "$hung"' EXIT
hangs=0
attempt=1
while :; do
  run_watched "$@"
  status=$?
  if [ "$status" -eq 124 ] && [ -f "$hung" ]; then
    hangs=$((hangs + 1))
    if [ "$hangs" -lt 2 ]; then
      echo "wine-run: the hung program is run once more"
      continue
    fi
    echo "wine-run: it hung again"
    exit 124
  fi
  if [ "$attempt" -lt 3 ] && grep -q "ShellExecuteEx failed: Internal error" "$err"; then
    attempt=$((attempt + 1))
    sleep 1
    continue
  fi
  cat "$err" >&2
  exit $status
done
