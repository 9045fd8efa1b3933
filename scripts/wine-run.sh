#!/usr/bin/env bash
# Runs a Windows program under the project's own Wine prefix (never ~/.wine), quietly.
# PEMRICK_WINEPREFIX may point elsewhere; the default sits in the build tree.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${PEMRICK_WINEPREFIX:-$here/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
exec wine "$@"
