#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build for a number of seconds each and prints a
# summary. Every target runs even when an earlier one found something.
#
#   scripts/fuzz.sh BUILD_DIR [SECONDS] [TARGET...]
#
# - the corpus of each target is kept under fuzz/corpus-<target>/ (not committed), so
#   later runs go on from it; fuzz/seeds/<target>/ is read as well;
# - fuzz/<target>.dict, when there is one, is the target's dictionary;
# - what a target finds (crash-*, leak-*, timeout-*, oom-* files) goes to
#   fuzz/findings/<target>/ and its output to fuzz/findings/<target>.log (inputs that
#   took longer than 10 s go there too, as slow-unit-*, but count as no finding);
# - without TARGET names every fuzz_* executable of BUILD_DIR/fuzz runs.
# The exit status is 1 when any target found something.
set -uo pipefail
build=${1:?usage: fuzz.sh BUILD_DIR [SECONDS] [TARGET...]}
seconds=${2:-60}
shift $(($# >= 2 ? 2 : 1))
cd "$(dirname "$0")/.."

# Longest input per target (libFuzzer's -max_len); others take libFuzzer's default.
max_len() {
  case $1 in
    fuzz_render) echo 8192 ;;
    fuzz_report | fuzz_roundtrip) echo 32768 ;;
    fuzz_csv | fuzz_json | fuzz_expr | fuzz_rtf) echo 16384 ;;
    fuzz_docsconfig) echo 4096 ;;
    fuzz_sqlparams | fuzz_barcode) echo 1024 ;;
    *) echo "" ;;
  esac
}

# Files of faults in a findings folder (slow-unit-* files only report slow inputs).
count_findings() {
  find "$1" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l
}

targets=()
if (($# > 0)); then
  for t in "$@"; do targets+=("$build/fuzz/$t"); done
else
  for f in "$build"/fuzz/fuzz_*; do [[ -x "$f" && -f "$f" ]] && targets+=("$f"); done
fi
((${#targets[@]} > 0)) || { echo "no fuzz targets in $build/fuzz" >&2; exit 2; }

# fontconfig's own leak is not a finding (see scripts/lsan.supp).
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

rows=()
found_any=0
for f in "${targets[@]}"; do
  name=$(basename "$f")
  if [[ ! -x "$f" ]]; then
    echo "no such target: $f" >&2
    rows+=("$name|0|-|-|-|missing")
    found_any=1
    continue
  fi
  corpus=fuzz/corpus-$name
  findings=fuzz/findings/$name
  log=fuzz/findings/$name.log
  mkdir -p "$corpus" "$findings"
  args=(-max_total_time="$seconds" -print_final_stats=1 -timeout=25 -rss_limit_mb=2048
        -artifact_prefix="$findings/")
  len=$(max_len "$name")
  [[ -n "$len" ]] && args+=(-max_len="$len")
  [[ -f fuzz/$name.dict ]] && args+=(-dict="fuzz/$name.dict")
  seeds=()
  [[ -d fuzz/seeds/$name ]] && seeds=("fuzz/seeds/$name")
  before=$(count_findings "$findings")
  echo "== $name for ${seconds}s"
  start=$(date +%s)
  "$f" "${args[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1
  status=$?
  took=$(($(date +%s) - start))
  after=$(count_findings "$findings")
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  new=$((after - before))
  result="none"
  if ((status != 0 || new > 0)); then
    found_any=1
    result="$new file(s), exit $status: $findings"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*deadly signal|.*Timeout|.*out-of-memory)' "$log" | head -3
  fi
  rows+=("$name|$took|${execs:--}|${cov:--}|${ft:--}|$result")
done

echo
printf '%-18s %8s %12s %7s %8s  %s\n' target seconds executions cov ft findings
for r in "${rows[@]}"; do
  IFS='|' read -r n s e c t res <<<"$r"
  printf '%-18s %8s %12s %7s %8s  %s\n' "$n" "$s" "$e" "$c" "$t" "$res"
done
exit $found_any
