# What the scripts in tools/ share (source it): building, waiting and
# stopping, each in one place so that a fix reaches every script. Defines
# functions only; safe under set -euo pipefail.
# shellcheck shell=bash

# build_jobs: compile jobs, one a core (2 where that cannot be told).
build_jobs() {
  nproc 2>/dev/null || echo 2
}

# quietly LOG COMMAND...: runs COMMAND with all its output in LOG, shown only
# when it fails: a step that works has nothing worth reading, and one that
# fails must say why where the caller looks.
quietly() {
  local log=$1; shift
  "$@" >"$log" 2>&1 || { cat "$log"; return 1; }
}

# configure BUILD [CMAKE-OPTION...]: configures BUILD from the tree in the
# current folder, the output in BUILD.configure.log.
configure() {
  local build=$1; shift
  quietly "$build.configure.log" cmake -S . -B "$build" "$@"
}

# wine32_runs: whether 32-bit wine starts here. Some kernels are built without
# 32-bit support; there the i686 exes are compiled but cannot run.
wine32_runs() {
  /usr/lib/wine/wine --version >/dev/null 2>&1
}

# windows_arch: the arch whose exes this host can run, i686 when 32-bit wine
# starts, else x86_64 with a notice.
windows_arch() {
  if wine32_runs; then
    echo i686
  else
    echo "NOTICE: this kernel cannot run 32-bit programs, so 32-bit wine cannot start here;" >&2
    echo "        using the x86_64 build under 64-bit wine instead." >&2
    echo x86_64
  fi
}

# build_windows_targets BUILD ARCH TARGET...: configures BUILD for ARCH when it
# is not yet (a tree named by the caller keeps its own settings), and builds
# the targets; on failure shows the log and fails.
build_windows_targets() {
  local build=$1 arch=$2; shift 2
  mkdir -p "$(dirname "$build")"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    configure "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" \
      -DCMAKE_BUILD_TYPE=Release || return 1
  fi
  echo "building $* in $build"
  quietly "$build.build.log" cmake --build "$build" -j "$(build_jobs)" --target "$@"
}

# wait_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds; fails when it has not within SECONDS. Every wait is bounded, so
# that a process, file or line that never comes cannot hold a script for good.
wait_until() {
  local polls=$(($1 * 10)); shift
  until "$@"; do
    ((--polls > 0)) || return 1
    sleep 0.1
  done
}

# running PID / ended PID: whether the process lives (kill -0 sends nothing).
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! running "$1"; }

# end_pids SECONDS SIGNAL PID...: gives each process up to SECONDS to end, and
# sends SIGNAL to one still there. Only by PID: a name could be another
# user's, or the machine's.
end_pids() {
  local seconds=$1 signal=$2 pid; shift 2
  for pid in "$@"; do
    wait_until "$seconds" ended "$pid" || kill "-$signal" "$pid" 2>/dev/null || true
  done
}

# stop_pids SECONDS PID...: asks every process to end (TERM) at once, then
# gives each up to SECONDS before it is killed.
stop_pids() {
  local seconds=$1; shift
  kill "$@" 2>/dev/null || true
  end_pids "$seconds" KILL "$@"
}

# wait_for_line FILE TEXT PID [SECONDS]: waits up to SECONDS (30 unless
# given) for TEXT in FILE, the log of process PID. Fails at once when PID has
# ended first: a program that ended at its start will never write it.
wait_for_line() {
  local file=$1 text=$2 pid=$3 polls=$((${4:-30} * 10))
  until grep -q "$text" "$file" 2>/dev/null; do
    running "$pid" && ((--polls > 0)) || return 1
    sleep 0.1
  done
}

# wait_for_broker LOG PID [SECONDS]: waits until the broker that PID runs,
# logging to LOG, has opened its port: it logs that line before it takes any
# message, so its clients can start once it is there.
wait_for_broker() {
  wait_for_line "$1" "Open ComPort" "$2" "${3:-30}"
}
