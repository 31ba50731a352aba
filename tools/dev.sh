#!/usr/bin/env bash
# Set-up, build, run and test in one place, for a fresh Debian 12 machine or an old one.
#   tools/dev.sh run    install what is missing, build, start the window
#   tools/dev.sh test   install what is missing, build, run every test (sanitizer build included)
# Safe to run again: packages are only installed when missing, builds are incremental.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ cmake ninja-build pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  qt6-base-dev libqt6svg6 qt6-translations-l10n fonts-ipafont-gothic
  xvfb xauth desktop-file-utils appstream strace
  dpkg-dev file lintian man-db zsh
  vim python3-jsonschema
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  cmake --preset "$1" >/dev/null
  if [ "$1" = default ]; then
    # Editors and clang-tidy look for the compile commands at the top of the tree.
    ln -sfn build/default/compile_commands.json compile_commands.json
  fi
  cmake --build --preset "$1"
}

case "${1:-}" in
  run)
    install_packages
    build default
    if [ -x build/default/src/shell/kormo-utilities ]; then
      exec build/default/src/shell/kormo-utilities
    fi
    exec build/default/src/cli/kormo-cli --help
    ;;
  test)
    install_packages
    export QT_QPA_PLATFORM=offscreen
    build asan
    ctest --preset asan -j2 --timeout 600
    build default
    ctest --preset default -j2 --timeout 600
    ;;
  *)
    echo "usage: tools/dev.sh run|test" >&2
    exit 1
    ;;
esac
