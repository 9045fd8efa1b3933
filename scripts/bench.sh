#!/usr/bin/env bash
# Builds the benchmark programs (build/<arch>/bin/*_bench.exe) and what they load, then runs every one for x64
# and x86 under the project's Wine prefix, printing each table. Benchmarks are programs, not tests: nothing
# here passes or fails on a figure, and CI does not run them.
#   bash scripts/bench.sh [WORD]    only the benchmarks whose name holds WORD (e.g. strfmt)
# PEMRICK_BENCH_ARCHS (default "x64 x86") and PEMRICK_JOBS (default: all processors) adjust the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/build-tree.sh

bash scripts/install-deps.sh >/dev/null

filter="${1:-}"
archs="${PEMRICK_BENCH_ARCHS:-x64 x86}"
jobs="${PEMRICK_JOBS:-$(nproc)}"
config="${PEMRICK_CONFIG:-Release}"

for arch in $archs; do
  pemrick_build_tree "$arch" "$config" || exit
  # Every *_bench target of the tree, including those other areas add.
  mapfile -t targets < <(cmake --build "build/$arch" --target help | sed -n 's/^\([A-Za-z0-9_]*_bench\): .*/\1/p' |
                         grep -F -- "$filter" || true)
  if [ ${#targets[@]} -eq 0 ]; then
    echo "no benchmark matches \"$filter\"" >&2
    exit 2
  fi
  cmake --build "build/$arch" -j "$jobs" --target "${targets[@]}"
done

source scripts/wine-prefix.sh
pemrick_wine_prefix "$root"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

status=0
for arch in $archs; do
  for exe in "build/$arch/bin/"*_bench.exe; do
    name="$(basename "$exe" .exe)"
    case "$name" in *"$filter"*) ;; *) continue ;; esac
    echo
    echo "=== $name ($arch)"
    wine "$exe" || { echo "=== $name ($arch) ended with status $?"; status=1; }
  done
done
exit $status
