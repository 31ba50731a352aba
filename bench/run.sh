#!/usr/bin/env bash
# One benchmark run: the in-process benchmarks (Google Benchmark) and the whole-process comparisons,
# each goal given as a ratio measured in this run. Prints a Markdown summary and keeps it, with the
# raw figures, in build/bench/results/.
#   bench/run.sh              100 MB data (the goals' size)
#   KORMO_BENCH_MB=20 bench/run.sh   a quicker run on smaller data
#   bench/run.sh window       only the window against the command line (build/bench/results-window/)
# Installs hyperfine when it is missing. Run it on a quiet machine: it uses both cores at times.
set -euo pipefail
cd "$(dirname "$0")/.."

MB=${KORMO_BENCH_MB:-100}
RUNS=${KORMO_BENCH_RUNS:-5}
PART=${1:-all}
OUT=build/bench/results
[ "$PART" = all ] || OUT=build/bench/results-$PART
DATA=build/bench/data
mkdir -p "$OUT" "$DATA"

if ! command -v hyperfine >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends hyperfine
fi

gui=OFF
if dpkg-query -W -f='${Status}' qt6-base-dev 2>/dev/null | grep -q 'install ok installed'; then gui=ON; fi
cmake --preset bench -DKORMO_BUILD_GUI=$gui -DKORMO_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench
B=build/bench
CLI=$B/src/cli/kormo-cli

if [ "$PART" = all ]; then
# ---- in-process ---------------------------------------------------------------------------------
for b in codec_bench crypt_bench format_bench migrate_bench; do
  # Medians of three repetitions: a moment of noise on a shared machine moves one, not the figure.
  "$B/bench/$b" --benchmark_min_time=1 --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_out="$OUT/$b.json" --benchmark_out_format=json
done

# ---- whole process ------------------------------------------------------------------------------
echo "generating ${MB} MB of data ..."
"$B/bench/kormo-gen-data" data "$DATA/data.txt" "$MB"
"$B/bench/kormo-gen-data" character "$DATA/char2" "$MB"
fi
"$B/bench/kormo-gen-data" character "$DATA/char1" "$(python3 -c "print($MB/2)")"

hf() {  # hf NAME [hyperfine options...] -- compares commands; JSON to $OUT/NAME.json
  local name=$1
  shift
  hyperfine --style basic --warmup "${WARMUP:-1}" --runs "$RUNS" --export-json "$OUT/$name.json" "$@"
}

if [ "$PART" = all ]; then

hf migrate \
  -n "kormo-cli migrate" "$CLI migrate $DATA/data.txt > /dev/null" \
  -n "iconv round trip" \
  "iconv -c -f CP932 -t UTF-16LE $DATA/data.txt | iconv -c -f UTF-16LE -t CP932 > /dev/null"

hf convert --prepare "rm -rf $DATA/out && mkdir -p $DATA/out && sync" \
  -n "convert ${MB}/2 MB" "$CLI convert --out-dir $DATA/out --yes $DATA/char1/base.txt > /dev/null" \
  -n "convert ${MB} MB" "$CLI convert --out-dir $DATA/out --yes $DATA/char2/base.txt > /dev/null"

rm -rf "$DATA/out" && mkdir -p "$DATA/out"
/usr/bin/time -f "%M" -o "$OUT/convert_rss_kb.txt" \
  "$CLI" convert --out-dir "$DATA/out" --yes "$DATA/char2/base.txt" > /dev/null
du -cb "$DATA"/char2/Chara/* | tail -1 | cut -f1 > "$OUT/convert_input_bytes.txt"

cp "$DATA/data.txt" "$DATA/plain.txt"
hf encrypt \
  -n "kormo-cli encrypt" \
  --prepare "cp $DATA/data.txt $DATA/plain.txt && rm -f $DATA/plain.bak && sync" \
  "KORMO_KEY=benchkey $CLI encrypt $DATA/plain.txt > /dev/null" \
  -n "cp twice + sync" \
  --prepare "rm -f $DATA/copy1 $DATA/copy2 && sync" \
  "cp $DATA/data.txt $DATA/copy1 && cp $DATA/data.txt $DATA/copy2 && sync"

if [ -x "$B/bench/gui_start" ] && [ -x "$B/bench/bare_window" ]; then
  QT_QPA_PLATFORM=offscreen WARMUP=5 RUNS=40 hf gui -N \
    -n "kormo window" "$B/bench/gui_start" -n "bare QMainWindow" "$B/bench/bare_window" \
    -n "bare QMainWindow with one label" "$B/bench/bare_window --text"
fi
fi

if [ -x "$B/bench/gui_convert" ]; then
  # The window's Convert page and kormo-cli convert on the same character (the smaller one: seven
  # files of about 190,000 lines and some 480,000 report lines at the default size).
  QT_QPA_PLATFORM=offscreen hf gui_convert \
    --prepare "rm -rf $DATA/out && mkdir -p $DATA/out && sync" \
    -n "window convert" "$B/bench/gui_convert $DATA/char1/base.txt $DATA/out" \
    -n "kormo-cli convert" "$CLI convert --out-dir $DATA/out --yes $DATA/char1/base.txt > /dev/null"
  peak_rss() {  # peak_rss FILE COMMAND...: the command's peak resident set in KiB, into $OUT/FILE
    local file=$1
    shift
    rm -rf "$DATA/out" && mkdir -p "$DATA/out"
    /usr/bin/time -f "%M" -o "$OUT/$file" "$@" > /dev/null
  }
  peak_rss gui_convert_rss_kb_window.txt \
    env QT_QPA_PLATFORM=offscreen "$B/bench/gui_convert" "$DATA/char1/base.txt" "$DATA/out"
  peak_rss gui_convert_rss_kb_cli.txt \
    "$CLI" convert --out-dir "$DATA/out" --yes "$DATA/char1/base.txt"
fi
if [ -x "$B/bench/gui_analyzer" ]; then
  # The Analyzer page with a 1 MB line: idle CPU, and how long Analyze and Linize hold the window.
  QT_QPA_PLATFORM=offscreen "$B/bench/gui_analyzer" > "$OUT/gui_analyzer.txt"
fi
uptime > "$OUT/load.txt"

python3 bench/summarize.py "$OUT" "$MB" | tee "$OUT/summary.md"
