#!/usr/bin/env bash
# Builds Pemrickmenu.dll and Pemrickbadge.dll for x64 and x86 (and the test programs).
# Output: out/x64/ and out/x86/ hold the two DLLs; build/<arch>/ is the CMake build tree.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/build-tree.sh

bash scripts/install-deps.sh >/dev/null

config="${PEMRICK_CONFIG:-Release}"
jobs="$(nproc)"
for arch in x64 x86; do
  pemrick_build_tree "$arch" "$config" || exit
  cmake --build "build/$arch" -j "$jobs"
  mkdir -p "out/$arch"
  cp "build/$arch/bin/Pemrickmenu.dll" "build/$arch/bin/Pemrickbadge.dll" "out/$arch/"
done
echo "built: out/x64/ and out/x86/ (Pemrickmenu.dll, Pemrickbadge.dll)"
