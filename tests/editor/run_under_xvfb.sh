#!/usr/bin/env bash
# Runs a test program on its own Xvfb server. Exit 77 (skip) when Xvfb is not installed,
# except in CI, where that is an error.
set -u
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  if [ -n "${CI:-}" ]; then
    echo "Xvfb is required in CI (scripts/dev.sh installs xvfb and xauth)" >&2
    exit 1
  fi
  echo "Xvfb not installed: native editor tests skipped" >&2
  exit 77
fi
exec xvfb-run -a -s "-screen 0 1280x800x24" "$@"
