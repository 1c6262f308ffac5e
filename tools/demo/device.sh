#!/usr/bin/env bash
# A pretend device for the far end of a virtual serial line: it reports its
# status once a second and answers every line it receives. One process, no
# children, so stopping it by its PID stops all of it.
#
#   device.sh PATH     PATH is the far end of a line (tools/virtual-line)
set -u
line_end=$'\r\n'
exec 3<>"$1"
trap 'exit 0' INT TERM

count=0
next=$((SECONDS + 1))
pending=""
while :; do
  if IFS= read -r -t 0.2 line <&3; then
    line="$pending$line"
    pending=""
    line=${line%$'\r'}
    if [ -n "$line" ]; then
      printf 'ANSWER to "%s": OK%s' "$line" "$line_end" >&3
    fi
  elif [ $? -gt 128 ]; then
    pending+=$line  # the rest of the line has not come yet
  else
    exit 0  # the line was taken down
  fi
  if [ "$SECONDS" -ge "$next" ]; then
    count=$((count + 1))
    printf 'STATUS %d: temperature %d.%d C%s' "$count" $((20 + count % 3)) $((count * 7 % 10)) \
      "$line_end" >&3
    next=$((SECONDS + 1))
  fi
done
