#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the native core with
# sanitizers and the Windows program with mingw-w64, and runs the Windows
# tests under wine, each build tree with its own wine prefix and server.
#
# 32-bit Windows exes need a kernel that runs 32-bit code. Where it cannot
# (some hosts build their kernel without it), the i686 build is still compiled
# and the same Windows tests run from the x86_64 build under 64-bit wine.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source tools/lib.sh
jobs=$(build_jobs)
failed=0

bash tools/setup.sh || exit 1

build() {  # build DIR [cmake options...]
  configure "$@" || return 1
  cmake --build "$1" -j "$jobs"
}

run_ctest() {  # run_ctest DIR
  (cd "$1" && ctest -j "$jobs" --output-on-failure --no-tests=error) || failed=1
}

run_wine_tests() {  # run_wine_tests DIR
  local dir=$1
  tools/wine-run "$dir" --server-stop
  tools/wine-run "$dir" --server-start || { failed=1; return; }
  run_ctest "$dir"
  tools/wine-run "$dir" --server-stop
}

mkdir -p build
echo "== native core (AddressSanitizer, UndefinedBehaviorSanitizer)"
if build build/native -DCMAKE_BUILD_TYPE=Debug -DPORT_BROKER_SANITIZE=ON; then
  run_ctest build/native
else
  failed=1
fi

echo "== Windows, i686"
if build build/win-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release; then
  if wine32_runs; then
    run_wine_tests build/win-i686
  else
    echo "NOTICE: this kernel cannot run 32-bit programs, so 32-bit wine cannot start here;"
    echo "        the i686 build was compiled, and the Windows tests run from the x86_64 build."
  fi
else
  failed=1
fi

echo "== Windows, x86_64"
if build build/win-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release; then
  run_wine_tests build/win-x86_64
else
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "SOME TESTS FAILED"
fi
exit "$failed"
