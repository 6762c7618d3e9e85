#!/usr/bin/env bash
# install-deps.sh [--list] [web|windows]
# Installs the Debian packages that the tests use beyond what a fresh machine
# of this kind ships (g++, CMake); `make test` runs it, a plain build never
# does. Korvanex itself builds without any of them: without GoogleTest no
# test is built, without another one the tests that need it skip with a
# message. `web` installs only what the web page needs, for `make web`;
# `windows` only what the Windows build and its tests under Wine need, for
# `make windows`;
# `--list` prints the packages instead of installing them. Runs apt-get
# only as root and only for what is missing; never fails the build.
set -u
list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
web_packages=(
  emscripten    # the web page (it brings node and acorn for its optimiser)
)
windows_packages=(
  g++-mingw-w64-x86-64-posix  # the Windows programs, with std::thread
  googletest    # GoogleTest's sources, built for Windows
  wine          # runs the Windows tests and programs
  wine64
  zip           # the Windows zip
  man-db        # its manual pages as plain text
  groff-base
  bsdextrautils #   (col)
)
packages=(
  libgtest-dev  # the test binary
  dosbox        # runs KVNX.COM for the DOS build's check
  libsdl2-dev   # live sound on the host's audio output
  tmux          # the live-terminal test
  valgrind      # the memcheck test
  clang         # the fuzz targets
  libclang-rt-14-dev
  locales-all   # the C library's locale data for the country defaults
  python3       # reads kvnx-report's JSON and CSV back in its tests
  emscripten    # the web page (it brings node and acorn for its optimiser)
  chromium      # the web page's browser test, headless
  firefox-esr   # the page's main walk in the other browser, headless
  dpkg-dev      # the Debian package: dpkg-shlibdeps computes its dependencies
  file          #   (CPack asks it which installed files are programs)
  man-db        # the manual pages shown as man shows them
  groff-base
  dosfstools    # mkfs.fat: the FAT image that the FAT volume tests mount
  fusefat       #   and mounts it (with /dev/fuse)
  exfatprogs    # mkfs.exfat: likewise an exFAT image,
  exfat-fuse    #   mounted over a loop device
  "${windows_packages[@]}"
)
if [ "${1:-}" = web ]; then
  packages=("${web_packages[@]}")
elif [ "${1:-}" = windows ]; then
  packages=("${windows_packages[@]}")
elif [ -n "${1:-}" ]; then
  echo "install-deps.sh: unknown set \"$1\" (only web or windows)" >&2
  exit 2
fi
if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "note: not installed (tests that need them skip): ${missing[*]}" >&2
  exit 0
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
{ apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >/dev/null 2>&1 ||
  echo "note: could not install some of: ${missing[*]}" >&2
exit 0
