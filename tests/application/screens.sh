#!/bin/bash
# Screenshot of the "MIDI Service and Port Speeds" dialog for the manual, under Xvfb:
#   xvfb-run -a -s "-screen 0 1280x800x24" bash tests/application/screens.sh <build dir> <output folder>
# Needs xdotool and ImageMagick (import, convert).
set -euo pipefail
source "$(dirname "$0")/../support/screens.sh"
build=${1:-build}
out=${2:-kernel/images}
mkdir -p "$out"
"$build/bin/midiservice_screens" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
dialog=$(xdotool search --sync --onlyvisible --name "MIDI Service and Port Speeds" | head -1)
sleep 1
shoot "$dialog" "$out/MIDIServiceDialog.png"
xdotool windowfocus "$dialog" 2>/dev/null || true
xdotool key Escape
wait $pid || true
trap - EXIT
echo "wrote $out/MIDIServiceDialog.png"
