#!/usr/bin/env bash
# Builds everything, then runs every test for x64 and x86 under Wine in the project's own prefix.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/build.sh

source scripts/wine-prefix.sh
pemrick_wine_prefix "$root"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

jobs="$(nproc)"
status=0
for arch in x64 x86; do
  echo "=== tests: $arch"
  ctest --test-dir "build/$arch" -j "$jobs" --output-on-failure --timeout 600 || status=1
done
exit $status
