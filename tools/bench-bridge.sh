#!/usr/bin/env bash
# The network bridge beside ser2net, in one run: broker_bridge.exe (a client
# of a push broker on the virtual line COM21 of the Windows tree) and ser2net
# (natively, on pty pairs of the native tree) serve the same kind of line on
# 127.0.0.1, and tcp_line_bench measures both in turn, playing the device at
# each line's far end and the TCP clients. A bare socat relay of a pty to TCP
# is measured beside them as the floor of the harness. Prints the results
# table's rows; progress and each run's figures go to LOG. Everything it
# starts it stops again, by PID.
#
#   bench-bridge.sh NATIVE-TREE WINDOWS-TREE LOG [--quick]
#
# Raw TCP is compared with raw TCP (ser2net as configured by default, and
# once more without its character delay, which holds every read back at
# least 1 ms); the bridge's telnet mode with RFC 2217 is compared with
# ser2net's telnet(rfc2217) accepter after that, on a broker and bridge
# started anew.
#
# Beside them, from the same run and tree, the library's own Send loop to a
# push broker (system_bench --only send on the virtual line COM17, before the
# bridge runs and after them, pooled): what the bridge's TCP → device
# throughput is set against.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/lib.sh"
native=$(cd "$1" && pwd)
win=$(cd "$2" && pwd)
log=$3
quick=("${@:4}")
lines=$native/lines
bridge_exe=$win/bin/broker_bridge.exe
# Fixed high ports on the loopback address only.
bridge_raw_port=27121
bridge_telnet_port=27122
ser2net_raw_port=27131
ser2net_nodelay_port=27132
ser2net_telnet_port=27133
floor_port=27141
native_lines=(ser2net-raw ser2net-nodelay ser2net-telnet floor)

if [ ! -f "$bridge_exe" ]; then
  echo "| network bridge beside ser2net | not measured: $bridge_exe was not built | - | - | - | - |"
  exit 0
fi

pids=()
cleanup() {
  stop_pids 5 ${pids[@]+"${pids[@]}"}
  "$root/tools/wine-run" "$win" --server-stop >/dev/null 2>&1
  "$root/tools/virtual-line" stop "$win/lines" com21
  "$root/tools/virtual-line" stop "$win/lines" com17
  for line in "${native_lines[@]}"; do
    "$root/tools/virtual-line" stop "$lines" "$line"
  done
}
trap cleanup EXIT

fail() {
  echo "bench-bridge: $*" >>"$log"
  echo "| network bridge beside ser2net | not measured: $* (see $log) | - | - | - | - |"
  exit 0
}

listening() { ss -ltn 2>/dev/null | grep -q "127.0.0.1:$1 "; }

for port in $bridge_raw_port $bridge_telnet_port $ser2net_raw_port $ser2net_nodelay_port \
            $ser2net_telnet_port $floor_port; do
  if listening "$port"; then fail "127.0.0.1:$port is taken by another program"; fi
done

for line in "${native_lines[@]}"; do
  "$root/tools/virtual-line" start "$lines" "$line" || fail "no virtual line $line"
done

# ser2net 4 reads YAML; each connection takes up to four clients, every one
# of which gets all the device sends. No mDNS (nothing to announce to).
config=$native/ser2net-bench.yaml
connection() {  # connection NAME ACCEPTER LINE [OPTION...]
  printf 'connection: &%s\n    accepter: %s\n    connector: serialdev,%s,115200n81,local\n' "$1" "$2" "$lines/$3"
  printf '    options:\n      max-connections: 4\n      mdns: false\n'
  local option
  for option in "${@:4}"; do printf '      %s\n' "$option"; done
}
{
  echo '%YAML 1.1'
  echo '---'
  connection raw "tcp,127.0.0.1,$ser2net_raw_port" ser2net-raw
  connection nodelay "tcp,127.0.0.1,$ser2net_nodelay_port" ser2net-nodelay 'chardelay: false'
  connection telnet "telnet(rfc2217),tcp,127.0.0.1,$ser2net_telnet_port" ser2net-telnet
} >"$config"
ser2net -n -u -P "$native/ser2net-bench.pid" -c "$config" </dev/null >>"$log" 2>&1 &
ser2net_pid=$!
pids+=("$ser2net_pid")
# The floor: socat relays the pty to one TCP client at a time, nothing more.
# One child at a time, and soon gone once its client has: two children would
# share out the device's bytes between them.
socat -t 0.05 "TCP-LISTEN:$floor_port,bind=127.0.0.1,reuseaddr,fork,max-children=1" \
  "FILE:$lines/floor,raw,echo=0" </dev/null >>"$log" 2>&1 &
pids+=($!)

"$root/tools/wine-run" "$win" --server-stop >/dev/null 2>&1
"$root/tools/virtual-line" start "$win/lines" com21 || fail "no virtual line com21"
"$root/tools/virtual-line" start "$win/lines" com17 || fail "no virtual line com17"
"$root/tools/wine-run" "$win" --server-start || fail "the wineserver did not start"

# Starts a push broker on COM21 and a bridge in front of it, with the bridge
# options given; their PIDs go to broker_pid and bridge_pid.
start_bridge() {  # start_bridge NAME SUBJECT-LABEL BRIDGE-OPTION...
  local name=$1 subject=$2; shift 2
  "$root/tools/wine-run" "$win" "$win/bin/port_broker.exe" --push '\\.\COM21' 115200 </dev/null \
    >"$win/bridge-bench-broker-$name.log" 2>&1 &
  broker_pid=$!
  pids+=("$broker_pid")
  wait_for_broker "$win/bridge-bench-broker-$name.log" "$broker_pid" \
    || fail "the broker did not open COM21"
  "$root/tools/wine-run" "$win" "$bridge_exe" --port 21 "$@" </dev/null \
    >"$win/bridge-bench-bridge-$name.log" 2>&1 &
  bridge_pid=$!
  pids+=("$bridge_pid")
  wait_for_line "$win/bridge-bench-bridge-$name.log" "listening on" "$bridge_pid" \
    || fail "the bridge did not start listening ($win/bridge-bench-bridge-$name.log)"
  # The subject's processes whose CPU time tcp_line_bench reports: the
  # Linux processes of the two wine programs, and the wineserver.
  cpu=(--cpu "$subject=bridge:$bridge_pid" --cpu "$subject=broker:$broker_pid"
       --cpu "$subject=wineserver:$(cat "$win/wineserver.pid")")
}

# Quits the broker, which ends the bridge too; PIDs still there after 10 s
# are stopped.
stop_bridge() {
  "$root/tools/wine-run" "$win" "$win/bin/broker_cli.exe" --port 21 quit </dev/null >>"$log" 2>&1
  end_pids 10 TERM "$bridge_pid" "$broker_pid"
}

# ser2net and the floor's socat listen once they have read their settings.
for port in $ser2net_raw_port $floor_port; do
  wait_until 10 listening "$port"
done

# The library's Send loop to a push broker: its MB/s, one figure a call.
send_rates=()
measure_send_loop() {
  local row
  row=$("$root/tools/wine-run" "$win" "$win/bin/system_bench.exe" "${quick[@]}" --only send \
          '\\.\COM17' '\\.\COM117' </dev/null 2>>"$log")
  echo "$row" >>"$log"
  send_rates+=("$(awk -F'|' '/BrokerClient::Send/ { split($3, v, " "); print v[1] }' <<<"$row")")
}
measure_send_loop

# Every row tcp_line_bench prints also goes here, for the rows against the
# Send loop at the end.
bridge_rows=$(mktemp)

echo "== network bridge beside ser2net: raw TCP" >>"$log"
raw_subject="bridge (raw, push broker)"
start_bridge raw "$raw_subject" --listen "127.0.0.1:$bridge_raw_port" --raw
"$native/bin/tcp_line_bench" "${quick[@]}" \
  --subject "$raw_subject=raw:$bridge_raw_port:$win/lines/com21.dev" \
  --baseline "ser2net (raw, its defaults)=raw:$ser2net_raw_port:$lines/ser2net-raw.dev" \
  --baseline "ser2net (raw, chardelay off)=raw:$ser2net_nodelay_port:$lines/ser2net-nodelay.dev" \
  --reference "harness floor: socat relay of the pty (raw)=raw:$floor_port:$lines/floor.dev:1" \
  "${cpu[@]}" --cpu "ser2net (raw, its defaults)=ser2net:$ser2net_pid" \
  --cpu "ser2net (raw, chardelay off)=ser2net:$ser2net_pid" \
  2>>"$log" | tee -a "$bridge_rows" || echo "tcp_line_bench failed on raw TCP (see $log)" >&2
stop_bridge

echo "== network bridge beside ser2net: telnet with RFC 2217" >>"$log"
telnet_subject="bridge (telnet + RFC 2217, push broker)"
start_bridge telnet "$telnet_subject" --listen "127.0.0.1:$bridge_telnet_port"
"$native/bin/tcp_line_bench" "${quick[@]}" \
  --subject "$telnet_subject=telnet:$bridge_telnet_port:$win/lines/com21.dev" \
  --baseline "ser2net (telnet(rfc2217))=telnet:$ser2net_telnet_port:$lines/ser2net-telnet.dev" \
  "${cpu[@]}" --cpu "ser2net (telnet(rfc2217))=ser2net:$ser2net_pid" \
  2>>"$log" | tee -a "$bridge_rows" || echo "tcp_line_bench failed on telnet (see $log)" >&2
stop_bridge

measure_send_loop
echo "library Send loop, push broker: ${send_rates[*]} MB/s" >>"$log"
# TCP → device beside the Send loop: the median of its runs before and after
# (the mean of the two middle ones), goal >= 0.9 of it.
awk -F'|' -v rates="${send_rates[*]}" '
  BEGIN {
    n = split(rates, r, " ")
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
    loop = n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
  }
  /^\| bridge \(/ && /throughput TCP → device/ {
    if (done[$2]++) next
    split($3, v, " ")
    figure = $2; sub(/^ /, "", figure); sub(/ $/, "", figure)
    ratio = loop > 0 ? v[1] / loop : 0
    printf "| %s, against the library'"'"'s own Send loop | %s MB/s | BrokerClient::Send loop, push broker, %.1f MB/s (runs: %s) | %.3f | >= 0.9 | %s |\n",
      figure, v[1], loop, rates, ratio, (ratio >= 0.9 ? "met" : "**missed**")
  }' "$bridge_rows"
rm -f "$bridge_rows"
