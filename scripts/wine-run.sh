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
# hung: its processes and the prefix's Wine server are shown (gdb's backtraces where the machine has gdb, and
# each thread's kernel state), the program is killed, and it is run once more, so the run still ends with a
# verdict on every test and the output says what hung and where. A program that ended is never run twice,
# whatever its result.
hang_seconds="${PEMRICK_HANG_SECONDS:-0}"

# The Unix processes of a Windows program, found by the Windows path Wine gives them as their first argument
# (a 64-bit program runs apart from the start.exe that the loader waits in), with its death-test children.
program_pids() {
  local windows p
  windows="Z:$(realpath -m "$1" | tr '/' '\\')"
  for p in /proc/[0-9]*; do
    if [ "$(head -c "${#windows}" "$p/cmdline" 2>/dev/null | tr -d '\0')" = "$windows" ]; then
      echo "${p#/proc/}"
    fi
  done
}

# The Wine server of this prefix.
server_pids() {
  local p
  for p in $(pgrep -x 'wineserver(32|64)?'); do
    if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then echo "$p"; fi
  done
}

show_process() {
  local pid="$1" task
  echo "--- process $pid: $(ps -o stat=,pcpu=,etimes=,args= -p "$pid" 2>/dev/null)"
  for task in /proc/"$pid"/task/*; do
    echo "  thread $(basename "$task") $(cat "$task/comm" 2>/dev/null) state $(cut -d' ' -f3 "$task/stat" 2>/dev/null)" \
         "wchan $(cat "$task/wchan" 2>/dev/null) syscall $(cut -d' ' -f1 "$task/syscall" 2>/dev/null)"
  done
  if command -v gdb >/dev/null 2>&1; then
    timeout 60 gdb -p "$pid" -batch -ex "thread apply all bt 16" 2>&1 |
      grep -v '^\(warning\|Download\|\[New LWP\|\[Thread debugging\|Using host libthread_db\|\[Inferior\)'
  fi
}

show_hang() {
  local pid="$1" p
  echo "wine-run: $(basename "$2") has not ended after ${hang_seconds} s; its processes and the Wine server:"
  show_process "$pid"
  for p in $(program_pids "$2"); do [ "$p" = "$pid" ] || show_process "$p"; done
  for p in $(server_pids); do show_process "$p"; done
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
        show_hang "$pid" "$@"
        kill -KILL "$pid" $(program_pids "$1") 2>/dev/null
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
