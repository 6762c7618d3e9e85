#!/usr/bin/env bash
# wine-ctest.sh BUILD JOBS [CTEST-ARGS...]: the Windows build's tests under Wine. Wine's
# server and its services are started first, apart from the tests: a
# service started by a test would hold that test's output open, and CTest
# would wait for it. They are ended when the tests are done.
set -u
build=$(cd "$1" && pwd)
jobs=$2
shift 2
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
wineserver -k 2>/dev/null
wineserver -p
trap 'wineserver -k 2>/dev/null' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1
# Each command started once before the tests, the report with a worker of
# its own: the first processes a new prefix starts are the slow ones, and
# a test's child started then once ended with no output.
warm=$(mktemp -d)
printf MZ >"$warm/A.EXE"
for command in kvnx kvnx-pack; do
  [ -f "$build/$command.exe" ] &&
    wine "$build/$command.exe" --version </dev/null >/dev/null 2>&1
done
[ -f "$build/kvnx-report.exe" ] &&
  wine "$build/kvnx-report.exe" "$warm" </dev/null >/dev/null 2>&1
rm -rf "$warm"
# A test that Wine leaves hanging (seen once, in a kvnx.exe started just
# after the prefix came up, with other Wine prefixes busy on the machine) is
# ended after five minutes and run once more, rather than holding the suite.
cd "$build" && ctest --output-on-failure --no-tests=error -j "$jobs" \
  --timeout 300 --repeat until-pass:2 "$@"
