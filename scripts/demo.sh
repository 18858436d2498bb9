#!/usr/bin/env bash
# Renders every example report into out/ with the korvel program and lists the PDFs.
# Each examples/NAME.json is rendered with the extra arguments of examples/NAME.args
# (one argument per line, taken as written: no word splitting, no globbing; empty
# lines and lines starting with "#" are skipped). Paths in the examples are relative
# to the repository's top folder, which is where this script runs. The invoice example
# is also burst into one PDF per invoice in out/invoices/, each named by its number.
set -euo pipefail
korvel=${1:?usage: demo.sh PATH/TO/korvel}
case "$korvel" in /*) ;; *) korvel="$PWD/$korvel" ;; esac
cd "$(dirname "$0")/.."
mkdir -p out

# Images in the examples are named relative to the documents folder; point it at
# examples/ for these runs through a private user-dirs.dirs.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
printf 'XDG_DOCUMENTS_DIR="%s"\n' "$PWD/examples" >"$config/user-dirs.dirs"
export XDG_CONFIG_HOME="$config"

# The arguments of examples/NAME.args into the array extra (none without the file).
read_args() {
  extra=()
  [[ -f "examples/$1.args" ]] || return 0
  while IFS= read -r line || [[ -n "$line" ]]; do
    line=${line%$'\r'}
    [[ -z "$line" || "$line" == \#* ]] && continue
    extra+=("$line")
  done <"examples/$1.args"
}

status=0
rendered=()
for report in examples/*.json; do
  [[ -e "$report" ]] || continue
  name=$(basename "$report" .json)
  read_args "$name"
  echo "== korvel render $report -o out/$name.pdf"
  if "$korvel" render "$report" -o "out/$name.pdf" --quiet ${extra[@]+"${extra[@]}"}; then
    rendered+=("out/$name.pdf")
  else
    status=1
  fi
done

# One PDF per invoice, named by the invoice number: the invoice example with --burst.
read_args invoice
mkdir -p out/invoices
echo "== korvel render examples/invoice.json --burst number -o 'out/invoices/{FIELD}.pdf'"
# It prints each file it writes, one a line.
if burst=$("$korvel" render examples/invoice.json --burst number -o 'out/invoices/{FIELD}.pdf' \
  ${extra[@]+"${extra[@]}"}); then
  if [[ -n "$burst" ]]; then
    mapfile -t burst_files <<<"$burst"
    rendered+=("${burst_files[@]}")
  fi
else
  status=1
fi

echo
if ((${#rendered[@]})); then
  echo "PDF files written:"
  for pdf in "${rendered[@]}"; do
    printf '  %s/%s (%s bytes)\n' "$PWD" "$pdf" "$(stat -c %s "$pdf")"
  done
fi
((status == 0)) || echo "Some examples failed; see the messages above." >&2
exit $status
