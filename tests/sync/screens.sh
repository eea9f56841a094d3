#!/bin/bash
# Screenshots of the Ravuz Uzuvuv dialogs for the manual, under Xvfb:
#   xvfb-run -a -s "-screen 0 1280x800x24" bash tests/sync/screens.sh <build dir> <output folder>
# Needs xdotool and ImageMagick (import, convert).
set -euo pipefail
source "$(dirname "$0")/../support/screens.sh"
build=${1:-build}
out=${2:-kernel/images}
mkdir -p "$out"
"$build/bin/sync_screens" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

confirm=$(xdotool search --sync --onlyvisible --name "Confirm Ravuz Uzuvuv Synchronization" | head -1)
sleep 1
shoot "$confirm" "$out/SyncConfirm.png"
xdotool windowfocus "$confirm" 2>/dev/null || true
xdotool key Return

progress=$(xdotool search --sync --onlyvisible --name "Synchronization Progress" | head -1)
sleep 1
shoot "$progress" "$out/SyncProgress.png"
xdotool windowfocus "$progress" 2>/dev/null || true
xdotool key Escape
wait $pid || true
trap - EXIT
echo "wrote $out/SyncConfirm.png $out/SyncProgress.png"
