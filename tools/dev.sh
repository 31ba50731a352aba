#!/usr/bin/env bash
# Set-up, build, run and test in one place, for a fresh Debian 12 machine or an old one.
#   tools/dev.sh run    install what is missing, build, start the window
#   tools/dev.sh test   install what is missing, build, run every test (sanitizer build included)
#   tools/dev.sh format lay out every C++ file as .clang-format says
#   tools/dev.sh tidy   build, then run clang-tidy (.clang-tidy) over every C++ file of the tree
#   tools/dev.sh web    install what is missing, build the web site into build/web/site and serve
#                       it on http://127.0.0.1:8000/
# Safe to run again: packages are only installed when missing, builds are incremental.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ cmake ninja-build pkg-config python3 clang-format clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libbsd-dev
  qt6-base-dev libqt6svg6 qt6-translations-l10n fonts-ipafont-gothic
  xvfb xauth desktop-file-utils appstream strace
  dpkg-dev file lintian man-db zsh mandoc devscripts locales
  vim python3-jsonschema
  emscripten chromium
  at-spi2-core python3-pyatspi dbus
)
# The web site's tests run under Node with npm; a Node already on the machine (another
# distribution's, with its own npm) is used as it is.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  PACKAGES+=(nodejs npm)
fi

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
  cmake --build --preset "$1" "${@:2}"
}

# Runs a phase of the test and prints how long it took.
phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}

# The C++ files of the tree (git's list in a checkout; what is on disk elsewhere).
cxx_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- '*.cpp' '*.h'
  else
    find src tests bench -name '*.cpp' -o -name '*.h' | sort
  fi
}

# Every C++ file as .clang-format lays it out; names those that are not, and fails. The files go
# to clang-format in groups, as many groups at once as there are cores.
check_format() {
  local out
  if out=$(cxx_files | xargs -d '\n' -P "$(nproc)" -n 32 clang-format --dry-run --Werror 2>&1); then
    echo "Format: every C++ file as .clang-format says."
    return 0
  fi
  local bad=()
  mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$out" | sort -u)
  if [ ${#bad[@]} -eq 0 ]; then
    echo "$out" >&2  # clang-format itself failed: its own words
    return 1
  fi
  echo "These C++ files are not laid out as .clang-format says:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  echo "Run 'bash tools/dev.sh format' (or clang-format -i on them) and commit the result." >&2
  return 1
}

# clang-tidy over the files the default build compiles, own files only; tests/layers holds files
# made not to compile. It reads a build folder of its own, the default one without precompiled
# headers (clang cannot read those g++ makes), in which only what moc makes is built. The
# benchmarks, which only the bench preset compiles, by its compile commands (configuring it is
# enough). Fails on any finding.
run_tidy() {
  cmake --preset default -B build/tidy -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
  local generated
  generated=$(ninja -C build/tidy -t targets all | sed -n 's/^\([A-Za-z0-9_]*_autogen\): .*/\1/p' | sort -u)
  # shellcheck disable=SC2086 # one target a word
  cmake --build build/tidy --target $generated
  local found=0
  run-clang-tidy -quiet -p build/tidy -j "$(nproc)" "^$(pwd)/(src/|tests/(?!layers/))" || found=1
  cmake --preset bench >/dev/null
  run-clang-tidy -quiet -p build/bench -j "$(nproc)" "^$(pwd)/bench/" || found=1
  return $found
}

# The web site: the npm packages pinned by web/package-lock.json, then the core in WebAssembly
# and the site's files in build/web/site.
build_web() {
  if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && npm ci --no-audit --no-fund)
  fi
  # Debian's emcc runs its tools with the node on PATH, which finds Debian's acorn only here.
  export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
  build web
}

# The site's tests: the WebAssembly build against kormo-cli from the default build, byte for
# byte, and the pages in headless chromium, both at once (the browser's mostly wait); the
# browser's report follows the other's.
test_web() {
  (
    cd web
    local browser_log status=0
    browser_log=$(mktemp)
    node --test test/browser.test.mjs >"$browser_log" 2>&1 &
    local browser=$!
    node --test test/same_bytes.test.mjs || status=1
    wait "$browser" || status=1
    cat "$browser_log"
    rm -f "$browser_log"
    return $status
  )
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
    # The whole suite runs once, under the sanitizers (every target built there with -Werror); the
    # plain optimised build makes the programs and runs only what needs it: the packages, and
    # the web site's tests, which compare the WebAssembly build with its kormo-cli.
    phase "install" install_packages
    phase "format" check_format
    export QT_QPA_PLATFORM=offscreen
    phase "sanitizer build" build asan
    # Two tests more than there are cores: many wait on the disk or on a child for a moment.
    phase "sanitizer tests" ctest --preset asan -j "$(($(nproc) + 2))" --timeout 600
    phase "optimised build" build default --target kormo-cli kormo-utilities kormo_manuals \
      kormo_changelog kormo_ja_manuals kormo_dialog_driver
    phase "package tests" ctest --preset default -j2 --timeout 600 -R '^package_'
    phase "web build" build_web
    phase "web tests" test_web
    echo "== total: $SECONDS s"
    ;;
  format)
    install_packages
    cxx_files | xargs -d '\n' clang-format -i
    ;;
  tidy)
    install_packages
    run_tidy
    ;;
  web)
    install_packages
    build_web
    echo "Serving build/web/site on http://127.0.0.1:8000/ (Ctrl+C ends)"
    exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build/web/site
    ;;
  *)
    echo "usage: tools/dev.sh run|test|format|tidy|web" >&2
    exit 1
    ;;
esac
