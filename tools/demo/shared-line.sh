#!/usr/bin/env bash
# Shows the broker sharing one serial line: a pretend device on a virtual line,
# the broker on that line under wine, and clients that all see every burst,
# one that sends and whose answer reaches all, and one refused a taken tag.
#
#   shared-line.sh BUILD [SECONDS]
#
# BUILD is a Windows build tree (with bin/port_broker.exe and bin/broker_cli.exe).
# It runs SECONDS in all; without SECONDS, until Ctrl-C when standard input is a
# terminal, else 15. Everything runs in a wine prefix of its own, BUILD/demo,
# whose COM5 is the virtual line; no real serial device is ever opened.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tools/lib.sh"
build=$(cd "$1" && pwd)
seconds=${2:-}
if [ -z "$seconds" ] && [ ! -t 0 ]; then
  seconds=15
fi
demo="$build/demo"
lines="$demo/lines"
cli_exe="$build/bin/broker_cli.exe"
broker_exe="$build/bin/port_broker.exe"
started=$SECONDS

say() { printf '\n==> %s\n' "$*"; }

# Every line of a program's output, with its name in front.
show() {
  local name=$1 line
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    printf '%-10s %s\n' "[$name]" "$line"
  done
}

pids=()
cleanup() {
  trap - EXIT INT TERM HUP
  trap "" PIPE
  # Whoever was reading may have gone (a closed terminal, a pipe into head):
  # nothing below may stop at a failed write.
  set +e
  say "stopping everything"
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  # Whatever wine process is left ends with the prefix's server.
  "$root/tools/wine-run" "$demo" --server-stop
  "$root/tools/virtual-line" stop "$lines" com5
  end_pids 3 KILL "${pids[@]}"
  wait 2>/dev/null
  echo "all stopped"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
trap 'exit 141' PIPE

# Runs broker_cli in this demo's prefix.
cli() { "$root/tools/wine-run" "$demo" "$cli_exe" "$@" </dev/null; }

mkdir -p "$lines"
cp "$build/wine.env" "$demo/wine.env"
if [ ! -f "$demo/wineprefix/.port-broker-ready" ]; then
  say "making a wine prefix for the demo in $demo (once; it takes a few seconds)"
fi
"$root/tools/wine-run" "$demo" --server-stop
"$root/tools/wine-run" "$demo" --server-start || exit 1

say "a virtual serial line: COM5 in wine, with a pretend device on its far end"
"$root/tools/virtual-line" start "$lines" com5 || exit 1
bash "$root/tools/demo/device.sh" "$lines/com5.dev" &
pids+=($!)
echo "the device reports its status every second and answers each line it gets"

# As broker_cli start gives it: in push mode the broker reads each burst as it
# arrives, so nobody ticks it and the clients' time stamps show when the
# device sent; it publishes its status, and stays when its last client goes.
say "the broker on COM5 at 9600 baud, in push mode, with its status, staying until told to quit (its log)"
"$root/tools/wine-run" "$demo" "$broker_exe" --push --status --stay COM5 9600 </dev/null \
  > >(tee "$demo/broker.log" | show broker) 2>&1 &
broker_pid=$!
pids+=("$broker_pid")
# Past 20 s the clients start all the same, and say what they meet.
wait_for_broker "$demo/broker.log" "$broker_pid" 20 || running "$broker_pid" \
  || { echo "the broker ended at start"; exit 1; }

say "clients A and B register tags 1 and 2 and print every burst the device sends"
for client in "A 1" "B 2"; do
  read -r name tag <<<"$client"
  cli monitor "$tag" text > >(show "client $name") 2>&1 &
  pids+=($!)
done
sleep 4

say "client C registers tag 3 and sends a line; the device's answer reaches A and B"
cli send 3 text 'HELLO from client C\r\n' 2>&1 | show "client C"
sleep 3

say "client D asks for tag 1, which A holds: the broker refuses"
cli register 1 2 2>&1 | show "client D"
echo "client D's exit status: ${PIPESTATUS[0]} (3 means the tag is taken)"

if [ -n "$seconds" ]; then
  left=$((seconds - (SECONDS - started)))
  if [ "$left" -gt 0 ]; then
    say "watching for $left more seconds"
    sleep "$left"
  fi
else
  say "watching until Ctrl-C"
  while :; do sleep 1; done
fi

say "who is on the line, and quitting the broker"
cli status 2>&1 | show "client E"
cli quit 2>&1 | show "client E"
sleep 0.5
