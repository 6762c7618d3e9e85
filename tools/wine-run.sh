#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# Runs a Windows program of the cross-build under Wine, in the build's own
# Wine prefix (made on first use) and without Wine's debugging messages,
# so that its standard output and error are the program's alone.
set -u
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko asked for, and no sound driver: the tests need no
# device, and Wine then looks for none.
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
exec wine "$@"
