#!/usr/bin/env bash
# Installs the Debian packages Korvel needs to build, test and check its output.
# Idempotent: asks apt only for what is missing, and runs `apt-get update` only then.
#   scripts/install-deps.sh          build, test and check tools
#   scripts/install-deps.sh --fuzz   also clang and its sanitizer/fuzzer runtime
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev nlohmann-json3-dev libpng-dev libjpeg62-turbo-dev
  libfontconfig-dev libfreetype-dev fonts-liberation2 fonts-dejavu-core
  libqrencode-dev libsqlite3-dev sqlite3 libcairo2-dev qt6-base-dev
  libharfbuzz-dev libfribidi-dev libicu-dev unicode-data fonts-noto-core fonts-wqy-microhei libharfbuzz-bin pango1.0-tools
  libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qpdf poppler-utils zbar-tools python3-fonttools python3-jsonschema time mupdf-tools
)
for arg in "$@"; do
  case "$arg" in
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    *) echo "install-deps.sh: unknown option '$arg'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "install-deps.sh: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq >/dev/null
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
