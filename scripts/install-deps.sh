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

# minizip comes from Debian's zlib source package of the base suite; apt needs a deb-src entry for it. The
# entry reuses the URIs and signing key of this machine's own enabled Debian sources for that suite, so it
# works wherever the machine gets its packages from.
. /etc/os-release
suite="${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}"
apt_dir="${PEMRICK_APT_DIR:-/etc/apt}"
src_list="$apt_dir/sources.list.d/pemrick-deb-src.sources"

# Prints one line "types<TAB>uris<TAB>suites<TAB>components<TAB>signed-by" per enabled entry of the one-line
# files (sources.list, *.list) and the deb822 files (*.sources) given; lists are blank-separated.
apt_entries() {
  local f
  for f in "$@"; do
    [ -f "$f" ] || continue
    case "$f" in
      *.sources)
        awk '
          function flush() {
            if (types != "" && tolower(enabled) != "no") print types "\t" uris "\t" suites "\t" comps "\t" signed
            types = uris = suites = comps = signed = field = ""; enabled = "yes"
          }
          BEGIN { enabled = "yes" }
          /^#/ { next }
          /^[ \t]*$/ { flush(); next }
          # A continuation line (an inline key): kept, its line break as \037 so the entry stays on one line.
          /^[ \t]/ { if (field == "signed-by") signed = signed "\037" $0; next }
          {
            field = tolower(substr($0, 1, index($0, ":") - 1))
            value = substr($0, index($0, ":") + 1)
            gsub(/^[ \t]+|[ \t]+$/, "", value)
            if (field == "types") types = value
            else if (field == "uris") uris = value
            else if (field == "suites") suites = value
            else if (field == "components") comps = value
            else if (field == "signed-by") signed = value
            else if (field == "enabled") enabled = value
          }
          END { flush() }' "$f" ;;
      *)
        awk '
          { sub(/#.*/, "") }
          NF < 3 { next }
          {
            type = $1; i = 2; signed = ""
            if ($2 ~ /^\[/) {  # options up to the closing bracket
              opts = ""
              for (; i <= NF; i++) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } }
              n = split(opts, o, /[][ \t]+/)
              for (k = 1; k <= n; k++) if (tolower(o[k]) ~ /^signed-by=/) signed = substr(o[k], 11)
            }
            if (type != "deb" && type != "deb-src") next
            uri = $i; dist = $(i + 1); comps = ""
            for (k = i + 2; k <= NF; k++) comps = comps (comps == "" ? "" : " ") $k
            print type "\t" uri "\t" dist "\t" comps "\t" signed
          }' "$f" ;;
    esac
  done
}

# Whether a blank-separated list holds a word.
has_word() { case " $1 " in *" $2 "*) return 0 ;; esac; return 1; }

# The deb-src stanza for the base suite: one per signing key, with the URIs of the enabled "deb" entries for the
# suite that carry "main". Empty when the machine already has such a deb-src entry of its own.
deb_src_stanza() {
  local types uris suites comps signed have_src="" out="" seen=" " u
  local -a files=("$apt_dir/sources.list")
  for u in "$apt_dir"/sources.list.d/*.list "$apt_dir"/sources.list.d/*.sources; do
    [ "$u" = "$src_list" ] || files+=("$u")
  done
  local -A by_key=()
  local -a keys=()
  while IFS=$'\t' read -r types uris suites comps signed; do
    has_word "$suites" "$suite" && has_word "$comps" main || continue
    if has_word "$types" deb-src; then have_src=1; fi
    has_word "$types" deb || continue
    for u in $uris; do
      case "$seen" in *" $u "*) continue ;; esac
      seen="$seen$u "
      [ -n "${by_key[k$signed]+x}" ] || keys+=("k$signed")
      by_key[k$signed]="${by_key[k$signed]:+${by_key[k$signed]} }$u"
    done
  done < <(apt_entries "${files[@]}")
  [ -z "$have_src" ] || return 0
  local k
  for k in "${keys[@]}"; do
    out+="Types: deb-src"$'\n'"URIs: ${by_key[$k]}"$'\n'"Suites: $suite"$'\n'"Components: main"$'\n'
    # An inline key starts on the line after the field name.
    case "$k" in
      k) ;;
      k$'\037'*) out+="Signed-By:${k#k}"$'\n' ;;
      *) out+="Signed-By: ${k#k}"$'\n' ;;
    esac
    out+=$'\n'
  done
  if [ -z "$out" ]; then
    echo "install-deps: no enabled Debian source for the suite $suite with main in $apt_dir" >&2
    return 1
  fi
  out="${out%$'\n'}"
  printf '%s' "${out//$'\037'/$'\n'}"
}

stanza="$(deb_src_stanza)"
if [ -z "$stanza" ]; then
  # The machine's own deb-src entry serves; an entry of ours from an earlier run is not needed.
  if [ -f "$src_list" ]; then $SUDO rm -f "$src_list"; updated_src=1; fi
elif [ ! -f "$src_list" ] || [ "$(cat "$src_list")" != "$stanza" ]; then
  printf '%s\n' "$stanza" | $SUDO tee "$src_list" >/dev/null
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
  (cd "$cache/zlib-src" && apt-get source -q --download-only "zlib/$suite" && dpkg-source -x --no-check ./zlib_*.dsc unpacked >/dev/null)
  rm -rf "$cache/zlib"
  mv "$cache/zlib-src/unpacked" "$cache/zlib"
  rm -rf "$cache/zlib-src"
fi
echo "dependencies ready; zlib sources in $cache/zlib"
