#!/usr/bin/env bash
# The fuzz targets as the tests run them (see tests/fuzz/CMakeLists.txt).
#   scripts/fuzz.sh build <source folder> <fuzz build folder>
#       configures a clang build with -DWAVELORN_FUZZ=ON (once) and builds only the
#       fuzz targets and what they need
#   scripts/fuzz.sh run <target> <seed corpus folder> [seconds]
#       runs the target on a scratch copy of the seeds, WL_FUZZ_SECONDS (20) by default;
#       fails on a crash, leak, undefined behaviour, hang or runaway memory. With
#       WL_FUZZ_AFTER set to a program, the target keeps a sample of its results in the
#       folder WL_FUZZ_KEEP, and the program then checks them:
#       <program> <kept folder> <artifacts folder>
#       WL_FUZZ_TIMEOUT: the seconds one input may take (30 by default)
set -euo pipefail

case "${1:-}" in
build)
  src=$(cd "$2" && pwd)
  dir=$3
  export CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DWAVELORN_FUZZ=ON -DWAVELORN_TESTS=OFF -DWAVELORN_BENCH=OFF
  fi
  cmake --build "$dir" --target fuzz_all -j "${WL_JOBS:-$(nproc)}"
  ;;
run)
  bin=$2
  seeds=$3
  seconds=${4:-${WL_FUZZ_SECONDS:-20}}
  work=$(mktemp -d)
  keep=$(mktemp -d)
  trap 'rm -rf "$work" "$keep"' EXIT
  artifacts="$(dirname "$bin")/../artifacts"
  mkdir -p "$artifacts"
  # New inputs go to the scratch folder, never into the seeds of the source tree. A fixed
  # seed makes a run repeatable; the per-input limit leaves room for a loaded 2-core machine
  # while still catching a hang.
  # Leaks that belong to the system's libraries are listed, and only those are let pass.
  if [ -n "${WL_FUZZ_AFTER:-}" ]; then export WL_FUZZ_KEEP="$keep"; fi
  export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  "$bin" -max_total_time="$seconds" -seed="${WL_FUZZ_SEED:-1}" -timeout="${WL_FUZZ_TIMEOUT:-30}" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$(basename "$bin")-" "$work" "$seeds"
  if [ -n "${WL_FUZZ_AFTER:-}" ]; then
    "$WL_FUZZ_AFTER" "$keep" "$artifacts"
  fi
  ;;
*)
  echo "usage: $0 build <source> <build folder> | run <target> <corpus> [seconds]" >&2
  exit 2
  ;;
esac
