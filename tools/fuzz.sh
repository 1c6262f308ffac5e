#!/usr/bin/env bash
# Runs a fuzz target with libFuzzer for a while (default 60 s):
#   bash tools/fuzz.sh [protocol|telnet|line|allow|status-json|status] [seconds] [more libFuzzer options...]
# protocol (the default) fuzzes the broker's protocol and client table,
# telnet the network bridge's telnet session.
# line fuzzes the broker's command line and line options, allow the bridge's
# --allow list, status-json broker_cli status --json of snapshots holding any
# names and counts, status the status blocks as anyone may leave them and
# what broker_cli shows of them.
# Installs clang and its fuzzer runtime when missing, builds build/fuzz with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer, and fuzzes a copy of
# the target's checked-in corpus, so the corpus in the tree changes only by
# hand. New inputs worth keeping are left in that copy; a failing input is
# written to build/fuzz/findings (build/fuzz/telnet_findings for telnet, and
# so on: the corpus folder's name with findings for corpus).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/lib.sh
target=protocol_fuzz
source_corpus=tests/fuzz/corpus
prefix=
case "${1:-}" in
  protocol) shift ;;
  telnet) target=telnet_fuzz; source_corpus=tests/fuzz/telnet_corpus; prefix=telnet_; shift ;;
  line) target=line_options_fuzz; source_corpus=tests/fuzz/line_options_corpus; prefix=line_options_; shift ;;
  allow) target=allow_list_fuzz; source_corpus=tests/fuzz/allow_list_corpus; prefix=allow_list_; shift ;;
  status-json) target=status_json_fuzz; source_corpus=tests/fuzz/status_json_corpus; prefix=status_json_; shift ;;
  status) target=status_block_fuzz; source_corpus=tests/fuzz/status_corpus; prefix=status_; shift ;;
esac
seconds=${1:-60}
shift $(( $# > 0 ? 1 : 0 ))
jobs=$(build_jobs)

tools/install-packages cmake make clang libclang-rt-14-dev googletest

build=build/fuzz
mkdir -p build
configure "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPORT_BROKER_SANITIZE=ON -DPORT_BROKER_FUZZ=ON || exit 1
cmake --build "$build" -j "$jobs" --target "$target"

corpus=$build/${prefix}corpus
findings=$build/${prefix}findings
mkdir -p "$corpus" "$findings"
cp -n "$source_corpus"/* "$corpus"/ 2>/dev/null || true
before=$(ls "$corpus" | wc -l)

echo "fuzz: $target, $seconds s on $jobs workers, corpus $corpus ($before inputs)"
status=0
(cd "$findings" && "$root/$build/bin/$target" -max_total_time="$seconds" \
  -jobs="$jobs" -workers="$jobs" -max_len=4096 -timeout=20 \
  -artifact_prefix="$root/$findings/" "$@" "$root/$corpus") || status=$?

after=$(ls "$corpus" | wc -l)
echo "fuzz: the corpus went from $before to $after inputs; new ones are in $corpus"
echo "fuzz: the workers' logs are in $findings/fuzz-*.log"
if ls "$findings" | grep -qE '^(crash|leak|timeout|oom)-'; then
  echo "fuzz: FAILING INPUTS in $findings:"
  ls "$findings" | grep -E '^(crash|leak|timeout|oom)-'
  echo "fuzz: replay one with $build/bin/$target FILE"
  status=1
fi
exit "$status"
