#!/bin/bash
# Screenshots of the Setup dialog for the manual, under Xvfb:
#   xvfb-run -a -s "-screen 0 1280x800x24" bash tests/setup/screens.sh <build dir> <output folder>
# Needs xdotool and ImageMagick (import, convert).
set -euo pipefail
source "$(dirname "$0")/../support/screens.sh"
build=${1:-build}
out=${2:-kernel/images}
mkdir -p "$out"
"$build/bin/setup_screens" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

setup=$(xdotool search --sync --onlyvisible --name "Setup for " | head -1)
sleep 1
shoot "$setup" "$out/SetupWorkspace.png"
xdotool windowfocus "$setup" 2>/dev/null || true
xdotool key ctrl+Tab
sleep 1
shoot "$setup" "$out/SetupPorts.png"
xdotool key alt+f
find=$(xdotool search --sync --onlyvisible --name "Find Devices" | head -1)
sleep 3 # SimSynth answers at once; the other outputs are not ticked
shoot "$find" "$out/FindDevices.png"
xdotool windowfocus "$find" 2>/dev/null || true
xdotool key Escape
sleep 0.5
xdotool windowfocus "$setup" 2>/dev/null || true
xdotool key Escape
wait $pid || true
trap - EXIT
echo "wrote $out/SetupWorkspace.png $out/SetupPorts.png $out/FindDevices.png"
