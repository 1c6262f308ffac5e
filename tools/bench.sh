#!/usr/bin/env bash
# Runs every benchmark and writes the figures to build/bench-results.md:
# installs what is missing, builds the native benchmarks (Google Benchmark)
# into build/bench-native and the Windows ones into build/bench-x86_64 and
# build/bench-i686, then runs the Windows side of each under wine on the
# virtual line COM17 of its tree, with a wineserver of its own. The i686 tree
# runs only where this kernel runs 32-bit programs; elsewhere it is compiled,
# and the results say so. Then the network bridge of the x86_64 tree is
# measured beside ser2net (tools/bench-bridge.sh). Everything it starts it
# stops again, by PID.
#
#   bash tools/bench.sh [--quick]
#
# --quick takes a few samples of each figure, enough to show that every
# benchmark runs to its end; its table goes to build/bench-quick-results.md
# and means nothing as a figure. BENCH_BUILD=DIR puts the trees and the
# results under DIR instead of build.
#
# Timings live here and only here: the test suite asserts none.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/lib.sh
# The machine is shared: four build jobs at most.
jobs=$(build_jobs)
((jobs <= 4)) || jobs=4
out=${BENCH_BUILD:-build}
quick=()
name=bench
case "${1:-}" in
  "") ;;
  --quick) quick=(--quick); name=bench-quick ;;
  *) echo "usage: bash tools/bench.sh [--quick]" >&2; exit 2 ;;
esac
results=$out/$name-results.md
log=$out/$name-run.log
native=$out/bench-native
win=$out/bench-x86_64
i686=$out/bench-i686
line=com17

bash tools/setup.sh || exit 1
tools/install-packages libbenchmark-dev ser2net || exit 1

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  mkdir -p "$out"
  configure "$dir" -DCMAKE_BUILD_TYPE=Release -DPORT_BROKER_BENCH=ON -DPORT_BROKER_TESTS=OFF "$@" \
    || return 1
  cmake --build "$dir" -j "$jobs" --target bench
}

echo "== building"
build "$native" || exit 1
build "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake || exit 1
# 32-bit Windows is the product's target; its benchmarks are compiled even
# where this kernel cannot run them.
build "$i686" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake || exit 1

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
rows=$(mktemp)
rows_i686=$(mktemp)
: >"$log"

stop_windows() {  # stop_windows DIR
  tools/wine-run "$1" --server-stop >/dev/null 2>&1
  tools/virtual-line stop "$1/lines" "$line"
}

# Runs the Windows benchmarks of one tree on its own line and wineserver,
# their rows going to ROWS. The system benchmark reads the wineserver's CPU
# time through its Linux process id.
run_windows() {  # run_windows DIR ROWS
  local dir=$1 into=$2
  trap "stop_windows '$dir'" EXIT
  tools/wine-run "$dir" --server-stop
  tools/virtual-line start "$dir/lines" "$line" || exit 1
  tools/wine-run "$dir" --server-start || exit 1
  tools/wine-run "$dir" "$dir/bin/ring_write_bench.exe" "${quick[@]}" >>"$into" 2>>"$log" \
    || echo "ring_write_bench failed (see $log)"
  BENCH_WINESERVER_PID=$(cat "$dir/wineserver.pid") \
    tools/wine-run "$dir" "$dir/bin/system_bench.exe" "${quick[@]}" '\\.\COM17' '\\.\COM117' >>"$into" 2>>"$log" \
    || echo "system_bench failed (see $log)"
  stop_windows "$dir"
  trap - EXIT
}

echo "== native"
"$native/bin/ring_write_gbench" "${quick[@]}" --benchmark_color=false >>"$rows" 2>>"$log" \
  || echo "ring_write_gbench failed (see $log)"
"$native/bin/poll_alloc_check" >>"$rows" 2>>"$log" || echo "poll_alloc_check failed (see $log)"

echo "== wine (x86_64)"
run_windows "$win" "$rows"

echo "== network bridge beside ser2net (x86_64)"
bash tools/bench-bridge.sh "$native" "$win" "$log" "${quick[@]}" >>"$rows"

if wine32_runs; then
  echo "== wine (i686)"
  run_windows "$i686" "$rows_i686"
  i686_note="The i686 build ran under 32-bit wine: its rows are in the second table."
else
  echo "== wine (i686): this kernel cannot run 32-bit programs; the i686 build was compiled only"
  i686_note="This kernel cannot run 32-bit programs (\`/usr/lib/wine/wine --version\` fails), so the i686 build was compiled but not run."
fi

# The tree measured: its commit, and whether the product's folders differed
# from it.
commit=$(git -C "$root" log -1 --format='%h %s' 2>/dev/null)
changed=$(git -C "$root" status --porcelain -- broker channel serial client bridge 2>/dev/null | wc -l)

{
  echo "# Benchmark results"
  echo
  echo "Run $(date -u '+%Y-%m-%d %H:%M UTC') by \`bash tools/bench.sh${quick[*]:+ ${quick[*]}}\`."
  echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"
  echo "kernel $(uname -r), $("$(sed -n "s/^WINE_LOADER='\(.*\)'/\1/p" "$win/wine.env")" --version 2>/dev/null)."
  echo "Load average (1, 5, 15 min) before the run: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo "Tree: commit $commit; files of broker/, channel/, serial/, client/ and bridge/ changed since: $changed."
  echo "$i686_note"
  echo
  echo "| figure | value | baseline (same run) | ratio | goal | |"
  echo "|---|---|---|---|---|---|"
  grep '^| ' "$rows"
  if [ -s "$rows_i686" ]; then
    echo
    echo "i686 under 32-bit wine:"
    echo
    echo "| figure | value | baseline (same run) | ratio | goal | |"
    echo "|---|---|---|---|---|---|"
    grep '^| ' "$rows_i686"
  fi
  echo
  echo "Progress and detail: $log"
} >"$results"
rm -f "$rows" "$rows_i686"
cat "$results"
