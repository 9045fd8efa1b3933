#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine, and fetches the
# zlib source package (for minizip) into a cache outside the source tree. Safe to run again.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

need_pkgs=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools cmake ninja-build
           libz-mingw-w64-dev googletest wine wine64 wine32:i386 dpkg-dev binutils-mingw-w64-x86-64
           binutils-mingw-w64-i686 python3 libfmt-dev)

missing=()
for p in "${need_pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# minizip comes from Debian's zlib source package of the base suite; apt needs a deb-src line for it.
src_list=/etc/apt/sources.list.d/pemrick-deb-src.sources
if [ ! -f "$src_list" ]; then
  $SUDO tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  updated_src=1
fi

if [ ${#missing[@]} -gt 0 ] || [ -n "${updated_src:-}" ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -q
  if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
fi

cache="${PEMRICK_DEPS_CACHE:-$HOME/.cache/pemrick-deps}"
if [ ! -f "$cache/zlib/contrib/minizip/unzip.c" ]; then
  rm -rf "$cache/zlib-src"
  mkdir -p "$cache/zlib-src"
  (cd "$cache/zlib-src" && apt-get source -q --download-only zlib/bookworm && dpkg-source -x --no-check ./zlib_*.dsc unpacked >/dev/null)
  rm -rf "$cache/zlib"
  mv "$cache/zlib-src/unpacked" "$cache/zlib"
  rm -rf "$cache/zlib-src"
fi
echo "dependencies ready; zlib sources in $cache/zlib"
