#!/usr/bin/env bash
# Screenshots of menu_texts in every shipped language, under a virtual display: OUTPUT_DIR/menu_texts_<locale>.png.
#   tools/menu_texts/pictures.sh OUTPUT_DIR [x64|x86]
# Needs Debian's xvfb, imagemagick and fonts-wqy-microhei (for Chinese, Japanese and Korean).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$(mkdir -p "$1" && cd "$1" && pwd)"
arch="${2:-x64}"
export WINEPREFIX="$root/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bin="$root/build/$arch/bin"
for locale in en_US zh_CN nl_NL fr_FR de_DE it_IT ja_JP ko_KR pt_BR ru_RU es_ES; do
  LC_ALL="$locale.UTF-8" xvfb-run -a -s "-screen 0 640x400x24" bash -c "
    cd '$bin' && wine menu_texts.exe 4000 >'$out/menu_texts_$locale.txt' 2>/dev/null &
    sleep 3; import -window root '$out/menu_texts_$locale.png'; wait"
  echo "$locale: $(head -1 "$out/menu_texts_$locale.txt")"
done
