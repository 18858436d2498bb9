#!/usr/bin/env bash
# Benchmarks of a Release build:
#   1. the standard "listing" workload (bench/listing/): `korvel render` on N = 1,000,
#      20,000 and 100,000 order lines (and 1,000,000 with BENCH_LARGE=1), RUNS runs
#      each (BENCH_LARGE_RUNS, default 1, for the largest): the scale table with median
#      wall time, peak RSS, file size, page count, time per line and the ratio of the
#      wall time to the compression floor (the file's Flate streams compressed again,
#      alone, on two threads: bench/flate_floor.cpp);
#   2. the same workload through the comparison programs of bench/compare/ (a
#      hand-written libharu program and ReportLab, one table per group), side by side,
#      when libhpdf-dev and python3-reportlab are installed;
#   3. every Google Benchmark program (bench/bench_*);
#   4. `korvel serve` under load beside a ReportLab service (bench/serve_load): requests
#      per second and p50/p99 at 1, 8 and 64 connections for the invoice and the sales
#      listing, and /health's latency while 64 connections render.
# Environment: BENCH_SIZES (default "1000 20000 100000"), BENCH_RUNS (default 5),
# BENCH_COMPARE_SIZES (default "1000 20000"), BENCH_LARGE=1, BENCH_LARGE_RUNS,
# SERVE_SECONDS, SERVE_REQUESTS, SERVE_CONNECTIONS, SERVE_WORKERS (see bench/serve_load),
# BENCH_SKIP_LISTING=1, BENCH_SKIP_COMPARE=1, BENCH_SKIP_MICRO=1, BENCH_SKIP_SERVICE=1.
set -euo pipefail
build=${1:?usage: bench.sh BUILD_DIR}
here=$(cd "$(dirname "$0")/.." && pwd)
sizes=${BENCH_SIZES:-"1000 20000 100000"}
[[ ${BENCH_LARGE:-0} != 1 ]] || sizes="$sizes 1000000"
large_runs=${BENCH_LARGE_RUNS:-1}
compare_sizes=${BENCH_COMPARE_SIZES:-"1000 20000"}
runs=${BENCH_RUNS:-5}
work="$build/bench-listing"

# Debian's interpreter: the generator needs only the standard library, ReportLab is
# installed for it.
py=/usr/bin/python3
[[ -x $py ]] || py=python3

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

header_line() {
  printf '%-22s %8s %9s %8s %11s %6s %9s\n' program N "wall s" "RSS MB" "file bytes" pages "us/line"
}

scale_header() {
  printf '%-22s %8s %9s %8s %11s %6s %9s %8s %7s\n' program N "wall s" "RSS MB" "file bytes" pages "us/line" \
    "floor s" "x floor"
}

# measure LABEL N OUT.pdf COMMAND...: runs COMMAND $runs times, prints one table row.
measure() {
  local label=$1 n=$2 out=$3
  shift 3
  local times=() rss=() i t m
  for ((i = 0; i < runs; i++)); do
    if ! /usr/bin/time -o "$work/time.txt" -f '%e %M' "$@" >/dev/null 2>"$work/stderr.txt"; then
      echo "$label failed at N = $n:" >&2
      cat "$work/stderr.txt" >&2
      return 1
    fi
    read -r t m <"$work/time.txt"
    times+=("$t")
    rss+=("$m")
  done
  local tmed mmed size pages
  tmed=$(printf '%s\n' "${times[@]}" | median)
  mmed=$(printf '%s\n' "${rss[@]}" | median)
  last_rss_kb=$mmed
  size=$(stat -c %s "$out")
  pages=$(pdfinfo "$out" 2>/dev/null | awk '/^Pages:/ {print $2}')
  # With FLOOR set, the compression floor of the file and the wall time's ratio to it.
  local floor=""
  if [[ -n ${FLOOR:-} && -x $FLOOR ]]; then
    floor=$("$FLOOR" "$out" 2 | awk '{print $1}')
  fi
  awk -v l="$label" -v n="$n" -v t="$tmed" -v m="$mmed" -v s="$size" -v p="${pages:-?}" -v f="$floor" \
    'BEGIN { printf "%-22s %8d %9.2f %8.1f %11d %6s %9.2f", l, n, t, m / 1024, s, p, t * 1e6 / n
             if (f != "") printf " %8.2f %7.2f", f, (f > 0 ? t / f : 0)
             printf "\n" }'
}

data_file() {
  local csv="$work/lines-$1.csv"
  [[ -s $csv ]] || "$py" "$here/bench/listing/gen_data.py" "$1" "$csv"
  echo "$csv"
}

listing() {
  local korvel="$build/apps/korvel"
  if [[ ! -x $korvel ]]; then
    echo "korvel program not built; skipping the listing workload"
    return
  fi
  cp "$here/bench/listing/listing.json" "$work/listing.json"
  local note=""
  [[ ${BENCH_LARGE:-0} != 1 ]] || note="; $large_runs at N = 1,000,000"
  echo "== listing workload at scale: korvel render, median of $runs runs$note (whole process);" \
    "floor: its Flate streams compressed alone on 2 threads"
  scale_header
  local n csv
  for n in $sizes; do
    csv=$(data_file "$n")
    local r=$runs
    [[ $n -lt 1000000 ]] || r=$large_runs
    runs=$r FLOOR="$build/bench/flate_floor" measure korvel "$n" "$work/korvel-$n.pdf" \
      "$korvel" render "$work/listing.json" -o "$work/korvel-$n.pdf" --data "Lines=$csv" --quiet
    rss_kb[$n]=$last_rss_kb
  done
}

compare() {
  local have=0 n
  local harubin="$work/listing_libharu"
  if [[ -f /usr/include/hpdf.h ]]; then
    cc -O2 -o "$harubin" "$here/bench/compare/listing_libharu.c" -lhpdf && have=1
  fi
  local rl=0
  "$py" -c 'import reportlab' 2>/dev/null && rl=1
  if [[ $have == 0 && $rl == 0 ]]; then
    echo "== comparison skipped: install libhpdf-dev and python3-reportlab to run it"
    return
  fi
  echo "== listing workload: comparison programs, median of $runs runs (whole process)"
  header_line
  for n in $compare_sizes; do
    local csv
    csv=$(data_file "$n")
    [[ $have == 0 ]] || measure "libharu (by hand)" "$n" "$work/libharu-$n.pdf" "$harubin" "$csv" "$work/libharu-$n.pdf"
    [[ $rl == 0 ]] || measure "ReportLab per group" "$n" "$work/reportlab-$n.pdf" \
      "$py" "$here/bench/compare/listing_reportlab.py" "$csv" "$work/reportlab-$n.pdf"
  done
}

# wall_of COMMAND...: the command's wall time in seconds (GNU time), its output dropped.
wall_of() {
  /usr/bin/time -o "$work/time.txt" -f '%e' "$@" >/dev/null 2>"$work/stderr.txt" || {
    echo "failed: $*" >&2
    cat "$work/stderr.txt" >&2
    return 1
  }
  cat "$work/time.txt"
}

# The goals side by side, printed after the comparison programs (BENCH_SKIP_RATIOS=1
# leaves them out): Korvel against the hand-written libharu program on the listing at
# BENCH_RATIO_SIZE lines (default 20000), runs interleaved pair by pair, with every core
# and pinned to one; and peak RSS at 1,000,000 lines against 100,000 (BENCH_LARGE=1).
ratios() {
  local korvel="$build/apps/korvel" n=${BENCH_RATIO_SIZE:-20000}
  echo "== goals side by side, ratios measured in this run (load average before: $(cut -d' ' -f1-3 /proc/loadavg))"
  local harubin="$work/listing_libharu"
  if [[ -x $korvel && -f /usr/include/hpdf.h ]] && cc -O2 -o "$harubin" "$here/bench/compare/listing_libharu.c" -lhpdf; then
    local csv cpus label
    csv=$(data_file "$n")
    cp "$here/bench/listing/listing.json" "$work/listing.json"
    for cpus in all one; do
      local pin=() ratios=() tk=() th=() i a b
      label="every core ($(nproc))"
      if [[ $cpus == one ]]; then
        command -v taskset >/dev/null || continue
        pin=(taskset -c 0)
        label="one core (taskset -c 0)"
      fi
      # Pair by pair, alternating which goes first, so that a change of the machine's
      # load touches both sides of a pair alike.
      for ((i = 0; i < runs; i++)); do
        if ((i % 2 == 0)); then
          a=$(wall_of "${pin[@]}" "$korvel" render "$work/listing.json" -o "$work/ratio-korvel.pdf" --data "Lines=$csv" --quiet)
          b=$(wall_of "${pin[@]}" "$harubin" "$csv" "$work/ratio-libharu.pdf")
        else
          b=$(wall_of "${pin[@]}" "$harubin" "$csv" "$work/ratio-libharu.pdf")
          a=$(wall_of "${pin[@]}" "$korvel" render "$work/listing.json" -o "$work/ratio-korvel.pdf" --data "Lines=$csv" --quiet)
        fi
        tk+=("$a")
        th+=("$b")
        ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 0) }')")
      done
      awk -v l="$label" -v n="$n" -v r="$(printf '%s\n' "${ratios[@]}" | median)" \
        -v k="$(printf '%s\n' "${tk[@]}" | median)" -v h="$(printf '%s\n' "${th[@]}" | median)" -v c="$runs" \
        'BEGIN { printf "korvel / libharu (by hand), N = %d, %s: %.2f (median of %d pairs; korvel %.2f s, libharu %.2f s)\n", n, l, r, c, k, h }'
    done
    awk -v k="$(stat -c %s "$work/ratio-korvel.pdf")" -v h="$(stat -c %s "$work/ratio-libharu.pdf")" -v n="$n" \
      'BEGIN { printf "file size at N = %d: korvel %d bytes, libharu %d bytes\n", n, k, h }'
  else
    echo "korvel / libharu: skipped (build korvel; apt-get install libhpdf-dev)"
  fi
  if [[ -n ${rss_kb[1000000]:-} && -n ${rss_kb[100000]:-} ]]; then
    awk -v a="${rss_kb[1000000]}" -v b="${rss_kb[100000]}" \
      'BEGIN { printf "peak RSS at 1,000,000 lines / at 100,000: %.2f (%.1f MB / %.1f MB)\n", a / b, a / 1024, b / 1024 }'
  else
    echo "peak RSS 1,000,000 / 100,000 lines: run with BENCH_LARGE=1 (and 100000 in BENCH_SIZES)"
  fi
}

micro() {
  local found=0 b
  for b in "$build"/bench/bench_*; do
    [[ -x "$b" ]] || continue
    found=1
    echo "== $(basename "$b")"
    "$b" --benchmark_min_time=0.2
  done
  [[ $found -eq 1 ]] || echo "no benchmarks built yet"
}

service() {
  "$here/bench/serve_load" "$build"
}

if [[ ! -x /usr/bin/time ]]; then
  echo "GNU time (/usr/bin/time) is missing; run scripts/install-deps.sh" >&2
  exit 1
fi
mkdir -p "$work"
declare -A rss_kb=()
last_rss_kb=""
[[ ${BENCH_SKIP_LISTING:-0} == 1 ]] || listing
[[ ${BENCH_SKIP_COMPARE:-0} == 1 ]] || compare
[[ ${BENCH_SKIP_RATIOS:-0} == 1 ]] || ratios
[[ ${BENCH_SKIP_MICRO:-0} == 1 ]] || micro
[[ ${BENCH_SKIP_SERVICE:-0} == 1 ]] || service
