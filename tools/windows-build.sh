# Shared by the scripts that run Windows programs under wine (source it).

# The arch whose exes this host can run: i686 when 32-bit wine starts, else
# x86_64 (some kernels cannot run 32-bit programs at all), with a notice.
windows_arch() {
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo i686
  else
    echo "NOTICE: this kernel cannot run 32-bit programs, so 32-bit wine cannot start here;" >&2
    echo "        using the x86_64 build under 64-bit wine instead." >&2
    echo x86_64
  fi
}

# build_windows_targets BUILD ARCH TARGET...: configures BUILD for ARCH when it
# is not yet, and builds the targets; on failure shows the log and fails.
build_windows_targets() {
  local build=$1 arch=$2; shift 2
  mkdir -p "$(dirname "$build")"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" \
      -DCMAKE_BUILD_TYPE=Release >"$build.configure.log" 2>&1 \
      || { cat "$build.configure.log"; return 1; }
  fi
  echo "building $* in $build"
  cmake --build "$build" -j "$(nproc)" --target "$@" >"$build.build.log" 2>&1 \
    || { cat "$build.build.log"; return 1; }
}
