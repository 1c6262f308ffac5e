#!/usr/bin/env bash
# Builds the Windows zips, 32-bit and 64-bit, into build/packages/:
# port-broker-VERSION-win32.zip and port-broker-VERSION-win64.zip. Installs
# what it needs first (quick when it is all there); builds no tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

"$root/tools/install-packages" cmake make g++-mingw-w64-i686 g++-mingw-w64-x86-64

mkdir -p build/packages
rm -f build/packages/port-broker-*.zip
for arch in i686 x86_64; do
  dir=build/package-$arch
  echo "== $arch"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPORT_BROKER_TESTS=OFF >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1 || { cat "$dir.build.log"; exit 1; }
  rm -rf "$dir/cpack"
  cpack -G ZIP --config "$dir/CPackConfig.cmake" -B "$dir/cpack" >"$dir.cpack.log" 2>&1 \
    || { cat "$dir.cpack.log"; exit 1; }
  for zip in "$dir"/cpack/port-broker-*.zip; do
    cp "$zip" build/packages/
    echo "wrote build/packages/${zip##*/}"
  done
done
