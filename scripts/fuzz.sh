#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer + UndefinedBehaviorSanitizer,
# in build/fuzz) and runs each for the given number of seconds (default 6), starting from its
# seeds in fuzz/corpus/<name>. New inputs collect in build/fuzz/corpus, crashing ones in
# build/fuzz/crashes; a crash fails the run and shows the end of that target's log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-6}
jobs=${ORVO_JOBS:-$(nproc)}
out="$root/build/fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVO_FUZZ=ON -DORVO_SANITIZE=address,undefined -DORVO_BUILD_TESTS=OFF -DORVO_BUILD_BENCH=OFF \
  >/dev/null
cmake --build "$out" -j "$jobs" --target orvo_fuzzers

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$root/fuzz/ubsan.supp
mkdir -p "$out/crashes"
for seeds in "$root"/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  mkdir -p "$out/corpus/$name"
  echo "== fuzz: $name (${seconds} s)"
  if ! "$out/fuzz/fuzz_$name" -max_total_time="$seconds" -artifact_prefix="$out/crashes/$name-" \
      "$out/corpus/$name" "$seeds" >"$out/$name.log" 2>&1; then
    tail -n 40 "$out/$name.log"
    exit 1
  fi
  grep -E '^Done ' "$out/$name.log" || true
done
