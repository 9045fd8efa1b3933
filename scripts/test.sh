#!/usr/bin/env bash
# Builds everything, then runs every test for x64 and x86 under Wine in the project's own prefix.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/build.sh

export WINEPREFIX="$root/build/wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# A prefix made before 32-bit Wine was installed cannot run 64-bit programs; the marker says it is whole.
if [ ! -f "$WINEPREFIX/.pemrick-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.pemrick-ready"
fi

# One persistent server for the whole run, warmed up by a trivial program, so Wine's background
# services do not start inside the first test.
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true

jobs="$(nproc)"
status=0
for arch in x64 x86; do
  echo "=== tests: $arch"
  ctest --test-dir "build/$arch" -j "$jobs" --output-on-failure --timeout 600 || status=1
done
exit $status
