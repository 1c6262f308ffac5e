#!/usr/bin/env bash
# The package as a Windows user gets it, from a Windows build tree: CPack
# makes the zip, which must hold exactly what zip-contents.txt lists (and
# every program the build names), and its C++ library none of the broker's
# own code; then a project elsewhere is built against the unpacked zip alone
# (consumer/), for the package_consumer test to run.
#   package_test.sh BUILD TOOLCHAIN_FILE WORK PACKAGE_NAME "PROGRAM..." NM
set -euo pipefail
build=$1 toolchain=$2 work=$3 name=$4 programs=$5 nm=$6
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
mkdir -p "$work/unpacked"
cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; exit 1; }
zip="$work/cpack/$name.zip"
[ -f "$zip" ] || { echo "CPack made no $name.zip:"; ls "$work/cpack"; exit 1; }

{
  sed "s|^|$name/|" "$here/zip-contents.txt"
  for program in $programs; do echo "$name/bin/$program.exe"; done
} | sort -u >"$work/expected.txt"
(cd "$work/unpacked" && cmake -E tar tf "$zip") | grep -v '/$' | sort >"$work/listed.txt"
if ! diff -u "$work/expected.txt" "$work/listed.txt"; then
  echo "$name.zip does not hold what it should (- missing, + not expected)"
  exit 1
fi
echo "$name.zip holds the $(wc -l <"$work/listed.txt") files it should"

(cd "$work/unpacked" && cmake -E tar xf "$zip")
# The broker's client table and what it counts into its status block are the
# broker's alone: a program that links the library gets none of their state
# or functions, nor could it call them to any purpose.
library="$work/unpacked/$name/lib/libport_broker_client_cpp.a"
broker_own='g_statusArea|g_clientTable|CountRequest|CountBurst|CountWritten|StatusClient[A-Za-z]*|StartStatus|PublishLine|RegisterClient|Win32StatusSystem'
if "$nm" -C -g --defined-only "$library" | grep -E " ($broker_own)\b"; then
  echo "the package's C++ library carries the broker's own code (above)"
  exit 1
fi
cmake -S "$here/consumer" -B "$work/consumer" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/unpacked/$name" \
  -DPORT_BROKER_C_CLIENT="$work/unpacked/$name/examples/c_client.c" >"$work/consumer.log" 2>&1 \
  || { cat "$work/consumer.log"; exit 1; }
cmake --build "$work/consumer" -j 2 >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; exit 1; }
grep -qx "PortBroker_DIR:PATH=$work/unpacked/$name/lib/cmake/PortBroker" "$work/consumer/CMakeCache.txt" \
  || { echo "find_package took PortBroker from elsewhere:"; grep PortBroker_DIR "$work/consumer/CMakeCache.txt"; exit 1; }
echo "a project elsewhere built against $name alone"
