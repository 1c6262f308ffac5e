#!/usr/bin/env bash
# Builds the Windows zips, 32-bit and 64-bit, into build/packages/:
# port-broker-VERSION-win32.zip and port-broker-VERSION-win64.zip. Installs
# what it needs first (quick when it is all there); builds no tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/lib.sh
jobs=$(build_jobs)

"$root/tools/install-packages" cmake make g++-mingw-w64-i686 g++-mingw-w64-x86-64

mkdir -p build/packages
rm -f build/packages/port-broker-*.zip
for arch in i686 x86_64; do
  dir=build/package-$arch
  echo "== $arch"
  configure "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPORT_BROKER_TESTS=OFF || exit 1
  quietly "$dir.build.log" cmake --build "$dir" -j "$jobs" || exit 1
  rm -rf "$dir/cpack"
  quietly "$dir.cpack.log" cpack -G ZIP --config "$dir/CPackConfig.cmake" -B "$dir/cpack" || exit 1
  for zip in "$dir"/cpack/port-broker-*.zip; do
    cp "$zip" build/packages/
    echo "wrote build/packages/${zip##*/}"
  done
done
