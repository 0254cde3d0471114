#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each one for SECONDS seconds from
# its seed corpus, all at once. Fails when any target finds a crash, a
# sanitizer report, a failed check, a leak or a hang.
#
#   fuzz/run_fuzzers.sh SECONDS            run every target
#   fuzz/run_fuzzers.sh SECONDS NAME...    run only these targets (fuzz_menus ...)
#   QUOBS_WERROR=ON fuzz/run_fuzzers.sh ... compiler warnings are errors (CI)
#   FUZZ_MERGE=1 fuzz/run_fuzzers.sh ...   afterwards fold new finds into
#                                          fuzz/corpus/ (minimised with -merge=1)
#
# The seed corpus in the repository is never written to unless FUZZ_MERGE is
# set; each run works on a copy in build-fuzz/work/.
set -euo pipefail

seconds="${1:-}"
if [[ -z "$seconds" || ! "$seconds" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
shift

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${QUOBS_FUZZ_BUILD:-$root/build-fuzz}"

for tool in clang clang++ cmake ninja; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz: $tool not found (install the Debian packages clang, cmake and ninja-build)" >&2
    exit 2
  fi
done

# Configured on every run, so that QUOBS_WERROR=ON (as CI sets it) reaches
# a build folder made before; the compilers count only for a new one.
(cd "$root" && cmake --preset fuzz -B "$build" \
  -DQUOBS_WERROR="${QUOBS_WERROR:-OFF}") >"$build.configure.log" 2>&1 || {
  cat "$build.configure.log" >&2
  echo "fuzz: configure failed" >&2
  exit 1
}
if ! cmake --build "$build" --target fuzz_all >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "fuzz: build failed (full log: $build/build.log)" >&2
  exit 1
fi

if [[ $# -gt 0 ]]; then
  targets=("$@")
else
  targets=()
  for src in "$here"/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

work="$build/work"
mkdir -p "$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Runs one target; its log is $work/NAME.log.
run_one() {
  local name="$1" seeds="$here/corpus/$1" dir="$work/$1" max_len=8192
  # Archives hold whole pictures; the text files are small.
  [[ $name == fuzz_pictures ]] && max_len=65536
  mkdir -p "$seeds" "$dir/corpus" "$dir/artifacts"
  "$build/fuzz/$name" "$dir/corpus" "$seeds" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" >"$work/$name.log" 2>&1
}

declare -A pids
for t in "${targets[@]}"; do
  if [[ ! -x "$build/fuzz/$t" ]]; then
    echo "fuzz: no target $t" >&2
    exit 2
  fi
  run_one "$t" &
  pids[$t]=$!
done

failed=0
printf '%-20s %-6s %12s %8s %8s %8s\n' target result execs exec/s cov ft
for t in "${targets[@]}"; do
  result=ok
  wait "${pids[$t]}" || result=FAIL
  log="$work/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  printf '%-20s %-6s %12s %8s %8s %8s\n' "$t" "$result" "${execs:--}" "${rate:--}" "${cov:--}" "${ft:--}"
  if [[ $result != ok ]]; then
    failed=1
    echo "---- $t: last lines of $log" >&2
    grep -E 'ERROR|SUMMARY|check failed|runtime error|Test unit written' "$log" | head -n 20 >&2 || true
    tail -n 5 "$log" >&2
  fi
done

if [[ -n "${FUZZ_MERGE:-}" && $failed -eq 0 ]]; then
  # Only inputs that reach code the seeds do not are added; hit counts are
  # left out of the comparison so that the corpus stays at tens of files.
  for t in "${targets[@]}"; do
    "$build/fuzz/$t" -merge=1 -use_counters=0 -max_len=65536 "$here/corpus/$t" "$work/$t/corpus" \
      >"$work/$t.merge.log" 2>&1
    echo "fuzz: $t corpus now $(ls "$here/corpus/$t" | wc -l) files"
  done
fi

if [[ $failed -ne 0 ]]; then
  echo "fuzz: FAILED (crash inputs are in $work/*/artifacts/)" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${seconds}s without a finding"
