#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang 14, ASan + UBSan) and runs them.
#   tools/fuzz.sh list                   the targets
#   tools/fuzz.sh TARGET [SECONDS]       run one target (default 600 s), niced, one process
#   tools/fuzz.sh all [SECONDS]          run every target in turn
#   tools/fuzz.sh merge TARGET           add to the saved corpus the inputs of build/fuzz/corpus/TARGET
#                                        that reach code it does not reach yet
# New inputs go to build/fuzz/corpus/TARGET (the saved corpus in tests/fuzz/corpus is only read);
# a crash leaves its input in build/fuzz/artifacts/. Copy a crashing input into the saved corpus
# once it is fixed, so the replay test keeps it fixed. Final statistics (exec/s) end each run.
set -euo pipefail
cd "$(dirname "$0")/.."

TARGETS=(cp932_fuzz lines_fuzz comma_text_fuzz migrate_line_fuzz format_script_fuzz crypt_list_fuzz
         base_file_fuzz)

ensure_tools() {
  local missing=()
  command -v clang++-14 >/dev/null || missing+=(clang-14)
  ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    missing+=(libclang-rt-14-dev)
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

run_target() {
  local target=$1 seconds=$2
  local work=build/fuzz/corpus/$target
  mkdir -p "$work" build/fuzz/artifacts
  cmake --build build/fuzz --target "$target"
  # Scripts and base files are short lines in practice; a bound keeps each run fast. A script's
  # layout grows with its nesting, so inputs of a few KB nested deep format to megabytes and
  # took most of the formatter's time: its bound is 1 KB (the tests cover long and deep lines).
  local max_len=4096
  [ "$target" = format_script_fuzz ] && max_len=1024
  echo "== $target for ${seconds}s"
  nice -n 10 "build/fuzz/tests/fuzz/$target" "$work" "tests/fuzz/corpus/$target" \
    -dict="tests/fuzz/dict/$target.dict" -max_len=$max_len -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/artifacts/$target-"
}

merge_target() {
  local target=$1
  cmake --build build/fuzz --target "$target"
  nice -n 10 "build/fuzz/tests/fuzz/$target" -merge=1 -max_len=4096 "tests/fuzz/corpus/$target" \
    "build/fuzz/corpus/$target"
}

case "${1:-}" in
  list) printf '%s\n' "${TARGETS[@]}" ;;
  merge)
    ensure_tools
    cmake --preset fuzz >/dev/null
    merge_target "${2:?usage: tools/fuzz.sh merge TARGET}"
    ;;
  all)
    ensure_tools
    cmake --preset fuzz >/dev/null
    for t in "${TARGETS[@]}"; do run_target "$t" "${2:-600}"; done
    ;;
  "" | -h | --help)
    echo "usage: tools/fuzz.sh list | TARGET [SECONDS] | all [SECONDS] | merge TARGET" >&2
    exit 1
    ;;
  *)
    ensure_tools
    cmake --preset fuzz >/dev/null
    run_target "$1" "${2:-600}"
    ;;
esac
