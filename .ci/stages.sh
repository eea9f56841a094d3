# Stage runner for .ci/run (sourced).
#   stage NAME COMMAND...  runs COMMAND, shows its output and keeps it in $CI_LOGS/NAME.log,
#                          times it and keeps its summary lines: ctest's totals and failed
#                          tests, and every line that starts with "SUMMARY ".
#   report                 prints each stage's result, time and summary lines; returns
#                          non-zero when any stage failed.
# Every stage runs even when an earlier one failed, so one run shows every problem.
CI_LOGS=${CI_LOGS:-$PWD/ci-logs}
mkdir -p "$CI_LOGS"
CI_RESULTS=()
CI_FAILED=0
CI_START=$SECONDS

stage() {
  local name=$1
  shift
  local log="$CI_LOGS/$name.log" start=$SECONDS rc
  echo "=== stage $name: $* ($(date +%H:%M:%S))"
  set +e
  "$@" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  set -e
  local minutes
  minutes=$(awk -v s=$((SECONDS - start)) 'BEGIN { printf "%.1f", s / 60 }')
  [ "$rc" -eq 0 ] || CI_FAILED=1
  CI_RESULTS+=("$(printf '%-10s %s, %s min' "$name" "$([ "$rc" -eq 0 ] && echo passed || echo "FAILED (exit $rc)")" "$minutes")")
  while IFS= read -r line; do
    CI_RESULTS+=("    $line")
  done < <(awk '/tests passed, .* tests failed out of/ || /^Total Test time/ { print; next }
                /^The following tests FAILED/ { failed = 1; print; next }
                failed && /^[[:space:]]+[0-9]+ - / { print; next }
                { failed = 0 }
                /^SUMMARY / { sub(/^SUMMARY /, ""); print }' "$log")
  echo "=== stage $name: exit $rc after $minutes min"
}

report() {
  echo
  echo "=== CI summary ($(awk -v s=$((SECONDS - CI_START)) 'BEGIN { printf "%.1f", s / 60 }') min in all)"
  printf '%s\n' "${CI_RESULTS[@]}"
  return "$CI_FAILED"
}
