#!/usr/bin/env bash
# One entry point for people and CI:
#   scripts/dev.sh run          install what is missing, build, launch Mixwarden
#   scripts/dev.sh test [PRESET] install what is missing, build, run every test (PRESET: default, asan, tsan)
#   scripts/dev.sh fuzz [SECONDS] build the libFuzzer targets (clang) and run each one: its fixed
#                                number of runs, or SECONDS each; FUZZ_ONLY="a b" picks targets
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(g++ cmake ninja-build ccache pkg-config
          qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev libglib2.0-dev
          libasound2-dev libjack-jackd2-dev jackd2 libx11-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth xdg-utils)
# The fuzz preset builds with clang and libFuzzer; llvm-symbolizer makes reports readable.
FUZZ_PACKAGES=(clang libclang-rt-14-dev llvm)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
}

# Runs every target listed in build-fuzz/fuzz-targets.tsv over its seed corpus (new inputs
# go to a working corpus in the build folder, crashes to its artifacts folder) and prints
# one "SUMMARY fuzz" line per target. Fails when any target found something.
run_fuzzers() {
  local seconds=${1:-} failed=0
  local work=build-fuzz/fuzz-work
  while IFS=$'\t' read -r name bin corpus runs maxlen; do
    [ -n "$name" ] || continue
    if [ -n "${FUZZ_ONLY:-}" ] && [[ " $FUZZ_ONLY " != *" $name "* ]]; then continue; fi
    local dir="$work/$name" limit="-runs=$runs"
    [ -n "$seconds" ] && limit="-max_total_time=$seconds"
    rm -rf "$dir/artifacts"
    mkdir -p "$dir/corpus" "$dir/artifacts"
    local rc=0
    "$bin" "$limit" -max_len="$maxlen" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$corpus" >"$dir/log" 2>&1 || rc=$?
    local execs seed findings
    execs=$(awk '/stat::number_of_executed_units/ {n=$2} END {print n+0}' "$dir/log")
    seed=$(grep -o 'Seed: [0-9]*' "$dir/log" | head -1 | cut -d' ' -f2)
    findings=$(find "$dir/artifacts" -type f | wc -l)
    if [ "$rc" -ne 0 ]; then
      tail -n 60 "$dir/log"
      failed=1
    fi
    echo "SUMMARY fuzz $name: $execs runs, $findings findings, seed ${seed:-?}, exit $rc"
  done < build-fuzz/fuzz-targets.tsv
  return $failed
}

cmd=${1:-}
case "$cmd" in
  run)
    install_missing
    build default
    # Sample plug-ins ship in the build tree; the MIDI layer falls back to its embedded
    # service when the machine has no sequencer.
    export MW2_PLUGIN_DIR=${MW2_PLUGIN_DIR:-$PWD/build/plugins}
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "No display: starting Mixwarden under Xvfb"
      exec xvfb-run -a ./build/bin/mixwarden "${@:2}"
    fi
    exec ./build/bin/mixwarden "${@:2}"
    ;;
  test)
    preset=${2:-default}
    install_missing
    build "$preset"
    ctest --preset "$preset"
    ;;
  fuzz)
    install_missing "${FUZZ_PACKAGES[@]}"
    build fuzz
    run_fuzzers "${2:-}"
    ;;
  *)
    echo "usage: scripts/dev.sh run | test [default|asan|tsan] | fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
