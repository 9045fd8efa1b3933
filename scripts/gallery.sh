#!/usr/bin/env bash
# Draws what the libraries show, for people to look at: runs every build/<arch>/bin/*_gallery.exe with an
# output folder build/gallery/<arch>/<name>/, then takes screenshots of the real context menu (testhost opens
# it with TrackPopupMenu in a window of its own, under Xvfb; ImageMagick's import takes the picture), once per
# language of the translations (LC_ALL), into build/gallery/<arch>/menu_<language>.png, and writes beside each
# the menu texts and a few sizes in that language's size units (menu_texts) into menu_texts_<language>.txt.
#   bash scripts/gallery.sh
# PEMRICK_GALLERY_ARCHS (default "x64 x86") and PEMRICK_JOBS (default 8) adjust the run. Installs Xvfb,
# ImageMagick, the CJK font and the locales it needs when they are missing (apt-get, as root or with sudo).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/build-tree.sh

archs="${PEMRICK_GALLERY_ARCHS:-x64 x86}"
jobs="${PEMRICK_JOBS:-8}"
config="${PEMRICK_CONFIG:-Release}"
languages="en_US de_DE fr_FR it_IT nl_NL es_ES pt_BR ru_RU ja_JP ko_KR zh_CN"

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
command -v xvfb-run >/dev/null 2>&1 || missing+=(xvfb xauth)
dpkg -s imagemagick >/dev/null 2>&1 || missing+=(imagemagick)
[ -e /usr/share/fonts/truetype/wqy/wqy-microhei.ttc ] || missing+=(fonts-wqy-microhei)
command -v locale-gen >/dev/null 2>&1 || missing+=(locales)
if [ ${#missing[@]} -gt 0 ]; then
  sudo_if_needed apt-get update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# Wine takes the language from LC_ALL only when the system knows that locale.
wanted=()
for lang in $languages; do
  locale -a 2>/dev/null | grep -qi "^${lang}\.utf-\?8$" || wanted+=("$lang")
done
if [ ${#wanted[@]} -gt 0 ]; then
  for lang in "${wanted[@]}"; do
    sudo_if_needed sed -i "s/^# *\(${lang}\.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^${lang}\.UTF-8 UTF-8" /etc/locale.gen || echo "${lang}.UTF-8 UTF-8" | sudo_if_needed tee -a /etc/locale.gen >/dev/null
  done
  sudo_if_needed locale-gen >/dev/null
fi

for arch in $archs; do
  pemrick_build_tree "$arch" "$config" || exit
  mapfile -t targets < <(cmake --build "build/$arch" --target help | sed -n 's/^\([A-Za-z0-9_]*_gallery\): .*/\1/p')
  cmake --build "build/$arch" -j "$jobs" --target "${targets[@]}" menu_texts testhost standin_app Pemrickmenu Pemrickbadge
done

source scripts/wine-prefix.sh
# A server that already runs for the prefix (another script of ours) is used as it is.
pemrick_wine_prefix "$root" || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

status=0
for arch in $archs; do
  bin="build/$arch/bin"
  for exe in "$bin/"*_gallery.exe; do
    name="$(basename "$exe" .exe)"
    out="build/gallery/$arch/$name"
    rm -rf "$out"
    mkdir -p "$out"
    echo "=== $name ($arch) -> $out"
    wine "$exe" "$(winepath -w "$out")" | tee "$out/run.txt" || { echo "=== $name ($arch) ended with status $?"; status=1; }
  done

  # The menu of a folder inside a selectively synchronised folder holds every enabled command; menu_gallery
  # made that fixture and printed its path.
  select="$(sed -n 's/^select //p' "build/gallery/$arch/menu_gallery/run.txt" 2>/dev/null | tr -d '\r')"
  if [ -z "$select" ]; then
    echo "no fixture for the menu screenshots ($arch)"
    status=1
    continue
  fi
  dll="$(winepath -w "$bin/Pemrickmenu.dll")"
  # A Wine server started without a display would serve the windows of the screenshots with none: each
  # screenshot runs with a server of its own, started inside its Xvfb session.
  wineserver -k >/dev/null 2>&1 || true
  for lang in $languages; do
    shot="build/gallery/$arch/menu_$lang.png"
    texts="build/gallery/$arch/menu_texts_$lang.txt"
    LC_ALL="$lang.UTF-8" xvfb-run -a -s "-screen 0 640x480x24" bash -c '
      wine "$0/menu_texts.exe" >"$4" || echo "menu_texts ended with status $?" >&2
      wine "$0/standin_app.exe" --lifetime-ms=15000 &
      app=$!
      sleep 1.5
      wine "$0/testhost.exe" load "$1" create "{C47E2B00-9D51-0003-0602-3F8A61E07B2D}" IContextMenu \
        initialize "$2" query 0 100 0 show 5000 >/dev/null &
      host=$!
      sleep 3.5
      import -window root "$3"
      wait $host
      kill $app 2>/dev/null || true
      wait $app 2>/dev/null || true
      wineserver -k >/dev/null 2>&1 || true
    ' "$bin" "$dll" "$select" "$shot" "$texts" || status=1
    # Only the menu: the popup stands at (20, 20), away from the pointer in the middle of the screen; what lies
    # round it is the owner window, which stays empty without a window manager.
    [ -f "$shot" ] && convert "$shot" -crop +18+18 +repage -trim +repage "$shot" 2>/dev/null || true
    echo "menu ($lang): $shot, $texts: $(head -1 "$texts" 2>/dev/null | tr -d '\r')"
  done
done
exit $status
