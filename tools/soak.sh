#!/usr/bin/env bash
# Runs the soak under load for a while (default 600 s) under wine: the real
# broker on the virtual line COM15, the device played at its far end, and
# client processes registering, querying, sending and ticking. Prints the
# figures (requests and bytes per second, bytes lost, the broker's memory) and
# keeps them in BUILD/soak-TIME.log (soak-push-TIME.log in push mode); exits
# non-zero when a check failed.
#
#   bash tools/soak.sh [--push] [SECONDS] [broker_soak options...]
#
# --push starts the broker in push mode, which nobody ticks.
# Options: --churn N (client processes that come and go, default 2),
# --send-gap-us N (pause between a client's sends, default 0),
# --memory-slack-kb N (growth allowed after warm-up, default 1024),
# --pull-line N (push mode only: the line is pulled N times, spread over the
# run, and put back each time) with --outage-ms N (the least time it stays
# gone, default 1500).
# SOAK_BUILD_DIR names the Windows build tree (default build/soak-ARCH, made
# and built here when needed); the run has that tree's wine prefix and server
# to itself, and stops them, and the line, at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode=()
if [ "${1:-}" = --push ]; then
  mode=(--push)
  shift
fi
seconds=${1:-600}
shift $(( $# > 0 ? 1 : 0 ))

bash tools/setup.sh

source tools/lib.sh
arch=$(windows_arch)
build=${SOAK_BUILD_DIR:-build/soak-$arch}
build_windows_targets "$build" "$arch" port_broker broker_soak

cleanup() {
  tools/virtual-line stop "$build/lines" com15 || true
  tools/wine-run "$build" --server-stop || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

tools/wine-run "$build" --server-stop
tools/wine-run "$build" --server-start
tools/virtual-line start "$build/lines" com15

log="$build/soak${mode:+-push}-$(date -u +%Y%m%d-%H%M%S).log"
echo "soaking for $seconds s${mode:+ in push mode}; figures also go to $log"
status=0
# A run that hangs is cut off well after its time; the soak itself allows
# a few minutes for starting and for draining at the end.
timeout --kill-after=10 $((seconds + 600)) \
  tools/wine-run "$build" "$build/bin/broker_soak.exe" --seconds "$seconds" ${mode[@]+"${mode[@]}"} "$@" 2>&1 | tee "$log" \
  || status=$?
exit "$status"
