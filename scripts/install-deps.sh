#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking Korvalin need.
# Does nothing when every package is already there.
#
#   scripts/install-deps.sh               everything: the build, the tests and the benchmarks
#   scripts/install-deps.sh --build-only  only what building and packaging the program needs
#                                         (for cmake -DBUILD_TESTING=OFF)
set -euo pipefail

build_packages=(
  g++ cmake ninja-build make
  # Qt: headers, moc, the offscreen and X11 platform plugins, and the OpenGL headers
  # that find_package(Qt6 Gui) asks for.
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  # The options file's INI reader, found through pkg-config.
  libinih-dev pkg-config
  # The scalable program icon, written at build time by a small tool (the program does not
  # link it).
  qt6-svg-dev
  # Debian's hardening flags (dpkg-buildflags), and `make package`: CPack finds the binary
  # with file and its dependencies with dpkg-shlibdeps.
  dpkg-dev file
  # Qt's own texts in German (standard buttons, the text boxes' menu, file dialogs): the
  # program loads them at run time, and the package depends on them.
  qt6-translations-l10n
)

test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  # The window's font, which the widget tests measure.
  fonts-liberation
  # Wider faces than the window's, in which the maker's name must still fit.
  fonts-dejavu-core
  # Tests that drag files between two programs on a virtual X display; the placement test
  # closes and moves the program's window through the X protocol (libxcb).
  xvfb xauth xdotool libxcb1-dev
  # Benchmarks: the tools a user would use instead, and peak memory from GNU time.
  sd time
  # The test that checks the help pages' HTML.
  tidy
  # The install test: the validators of the desktop entry and the AppStream metainfo, and
  # xdg-open, which opens the installed help pages in a stand-in browser.
  desktop-file-utils appstream xdg-utils
  # The package test: Debian's package checker, and hardening-check (in devscripts).
  lintian devscripts
)

case "${1-}" in
  "") packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  --build-only) packages=("${build_packages[@]}") ;;
  *)
    echo "usage: $0 [--build-only]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1; then
  run=(sudo)
else
  echo "install-deps: need root or sudo to install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq || true
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
