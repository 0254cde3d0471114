#!/usr/bin/env bash
# Builds the game and its benchmarks and prints every performance figure
# with how it was measured. Every speed figure is a ratio against a baseline
# timed in the same run, so the figures hold on a busy machine.
#
#   bench/measure.sh [BUILD_DIR]     (default: build)
#
# Needs: cmake, ninja, python3, /usr/bin/time; hyperfine is used when
# installed (./quobs bench installs it; otherwise a timed loop of 100
# start-ups, without the /bin/true yardstick).
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$src/build"}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target zavid quobs_bench game_data >/dev/null

game="$build/zavid"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while read -r f; do cp "$build/data/$f" "$work"/; done <"$build/data_files.txt"
cd "$work"

# The attract play at its busiest: past the title, the pointer on the main
# menu's resume line (which does nothing while no game is held) with the
# left button held, so that a quob is summoned every second.
cat >busy.txt <<'EOF'
0     mouse 160 84 0
200   key space
1000  mouse 160 84 1
EOF

echo "== machine"
echo "$(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $(nproc) CPUs; load $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# The load while the benchmarks run, for the retrace figures (which depend on
# how promptly a sleeping thread is run again).
load=$(cut -d' ' -f1 /proc/loadavg)
echo "== benchmarks ($build/bench/quobs_bench, JSON in $work/bench.json)"
"$build/bench/quobs_bench" --benchmark_format=json --benchmark_out="$work/bench.json" \
  --benchmark_out_format=json >/dev/null 2>"$work/bench.err" || {
  cat "$work/bench.err"
  exit 1
}

echo "== timed run: zavid --headless --timedemo (its own busy scene, 2 minutes)"
timedemo=$("$game" --headless --timedemo | grep "^timedemo:")
echo "$timedemo"
rm -f zavid.hsc

echo "== start-up to the first title frame: zavid --headless --until-ms 0"
# --until-ms 0 ends the run at the first read of the keyboard, which is the
# title picture's wait for a key: the data is read, the sheet cut and the
# title decoded and shown by then.
# Its yardstick is a start of /bin/true in the same run: what is left is the
# game's own loading and linking and its start-up.
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 20 --runs 300 --export-json startup.json \
    /bin/true "$game --headless --until-ms 0" >/dev/null 2>&1
  startup_ms=$(python3 -c "
import json
r = json.load(open('startup.json'))['results']
print('%.1f (/bin/true %.2f ms, %.2f ms more)' % (r[1]['median'] * 1000, r[0]['median'] * 1000,
                                              (r[1]['median'] - r[0]['median']) * 1000))")
  startup_how="hyperfine, medians of 300 beside /bin/true"
else
  t0=$(date +%s%N)
  for _ in $(seq 100); do "$game" --headless --until-ms 0 >/dev/null; done
  t1=$(date +%s%N)
  startup_ms=$(python3 -c "print('%.1f' % (($t1 - $t0) / 100 / 1e6))")
  startup_how="mean of a loop of 100"
fi
echo "$startup_ms ms ($startup_how)"
rm -f zavid.hsc

echo "== peak memory: /usr/bin/time -v, the busy script for 1 and for 10 minutes"
rss() {
  rm -f zavid.hsc
  /usr/bin/time -v "$game" --headless --input busy.txt --until-ms "$1" 2>&1 >/dev/null |
    awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}'
}
rss1=$(rss 60000)
rss10=$(rss 600000)
echo "1 min: $rss1 kB, 10 min: $rss10 kB"
echo

LOAD="$load" TIMEDEMO="$timedemo" STARTUP="$startup_ms" STARTUP_HOW="$startup_how" RSS1="$rss1" RSS10="$rss10" \
  python3 - "$work/bench.json" <<'EOF'
import json, os, re, sys

bench = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]
         if b.get("run_type", "iteration") == "iteration"}

def find(name):
    # Manual timing and fixed iterations add a suffix to the name.
    return bench.get(name) or next((b for n, b in bench.items() if n.startswith(name + "/")), None)

def ns(name):
    b = find(name)
    if not b:
        return None
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    return b["real_time"] * scale

def counter(name, key):
    b = find(name)
    return b.get(key) if b else None

rows = []
def row(figure, value, target, how):
    rows.append((figure, value, target, how))

r = counter("BM_FramePass_Busiest", "ratio")
row("busiest frame pass / two-memcpy baseline",
    "%.2f (%.2f us / %.2f us)" % (r, counter("BM_FramePass_Busiest", "pass_us"),
                                   counter("BM_FramePass_Busiest", "baseline_us")) if r else "n/a",
    "<= 10", "BM_FramePass_Busiest: median of per-block ratios, blocks of 10 interleaved")
m = re.search(r"us/frame, baseline ([0-9.]+) us, ratio ([0-9.]+)", os.environ["TIMEDEMO"])
if m:
    row("timed run (busy attract play, 2 min) / baseline", m.group(2), "(the same figure over a run)",
        "zavid --headless --timedemo (default scene)")
conv, blit = ns("BM_Sdl_ColourTableConvert"), ns("BM_Sdl_LowerBlit8To32")
cr = counter("BM_Sdl_ConvertVsLowerBlit", "ratio")
if cr:
    row("colour conversion / SDL_LowerBlit 8 to 32 bits", "%.2f (p10 %.2f, p90 %.2f)"
        % (cr, counter("BM_Sdl_ConvertVsLowerBlit", "p10"), counter("BM_Sdl_ConvertVsLowerBlit", "p90")),
        "<= 1.0", "BM_Sdl_ConvertVsLowerBlit: median of per-block ratios, blocks of 5 interleaved")
    share = counter("BM_Sdl_ConvertAndUpload", "share_of_frame_percent")
    row("colour conversion and upload, share of a 14.268 ms frame",
        "%.3f %% (%.1f us)" % (share, ns("BM_Sdl_ConvertAndUpload") / 1e3) if share else "n/a", "< 2 %",
        "BM_Sdl_ConvertAndUpload: into a locked streaming texture of SDL's software renderer")
else:
    row("colour conversion / SDL_LowerBlit 8 to 32 bits", "n/a (no SDL benchmarks)", "<= 1.0", "")
f = counter("BM_FadeFrame_VsNormalFrame", "fade_ratio")
row("a fade frame / a normal frame", "%.3f" % f if f else "n/a", "<= 1.1",
    "BM_FadeFrame_VsNormalFrame: fade_toward(0,0,0,1,0) + pass vs pass, interleaved blocks")
row("start-up to the first title frame", os.environ["STARTUP"], "within 3 ms of /bin/true",
    "zavid --headless --until-ms 0, " + os.environ["STARTUP_HOW"])
row("peak memory, 10 min headless", "%.1f MB (1 min: %.1f MB)"
    % (int(os.environ["RSS10"]) / 1024, int(os.environ["RSS1"]) / 1024), "< 16 MB, flat",
    "/usr/bin/time -v maximum resident set, busy script")
p = counter("BM_Sdl_RetraceClock", "period_us")
if p:
    row("mean retrace period of the SDL host", "%.4f ms (exact %.4f)"
        % (p / 1e3, counter("BM_Sdl_RetraceClock", "exact_period_us") / 1e3), "14.268 ms +- 0.01",
        "BM_Sdl_RetraceClock, 10 s of retraces")
    row("drift of the retrace clock", "%.1f us" % counter("BM_Sdl_RetraceClock", "drift_us"),
        "none", "BM_Sdl_RetraceClock: median lateness of the last second less the first's")
    row("99th-percentile retrace lateness", "%.3f ms (max %.3f ms)"
        % (counter("BM_Sdl_RetraceClock", "late_p99_us") / 1e3, counter("BM_Sdl_RetraceClock", "late_max_us") / 1e3),
        "< 1 ms", "BM_Sdl_RetraceClock, normal priority, load %s" % os.environ["LOAD"])
    hp = counter("BM_Sdl_RetraceClock_HighPriority", "late_p99_us")
    if hp is not None:
        granted = counter("BM_Sdl_RetraceClock_HighPriority", "priority_raised")
        row("the same at raised priority", "%.3f ms (max %.3f ms)%s"
            % (hp / 1e3, counter("BM_Sdl_RetraceClock_HighPriority", "late_max_us") / 1e3,
               "" if granted else " (not granted)"),
            "< 1 ms", "BM_Sdl_RetraceClock_HighPriority (SDL_THREAD_PRIORITY_HIGH, as the host asks)")
t = counter("BM_Sdl_ToneLengths", "worst_tone_samples")
if t is not None:
    row("tone durations", "worst %g sample(s), total drift %g over 1000 tones"
        % (t, counter("BM_Sdl_ToneLengths", "total_error_samples")), "exact to 1 sample, no drift",
        "BM_Sdl_ToneLengths")

print("| figure | measured | target | how |")
print("|---|---|---|---|")
for r in rows:
    print("| %s | %s | %s | %s |" % r)
print()
print("Other benchmarks (real time per iteration):")
for name, b in bench.items():
    if name.startswith(("BM_FramePass", "BM_FadeFrame", "BM_Sdl_RetraceClock", "BM_Sdl_ConvertVs")):
        continue
    print("  %-40s %10.1f ns" % (name, ns(name)))
EOF
