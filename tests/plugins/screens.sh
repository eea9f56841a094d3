#!/bin/bash
# Screenshots of the sample components' editors for the manual, under Xvfb:
#   xvfb-run -a -s "-screen 0 1280x800x24" bash tests/plugins/screens.sh <build dir> <output folder>
# Needs xdotool and ImageMagick (import, convert).
set -euo pipefail
build=${1:-build}
out=${2:-kernel/images}
mkdir -p "$out"
shoot() { # <which> <window title> <editor image> [<whole-screen image>]
    "$build/bin/sample_screens" "$1" &
    local pid=$!
    trap 'kill $pid 2>/dev/null || true' EXIT
    local editor
    editor=$(xdotool search --sync --onlyvisible --name "^$2" | head -1)
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$editor")"
    import -window root /tmp/sample_screen_full.png
    convert /tmp/sample_screen_full.png -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$3"
    if [ -n "${4:-}" ]; then
        convert /tmp/sample_screen_full.png -crop "1140x660+0+0" +repage "$out/$4"
    fi
    kill $pid
    wait $pid 2>/dev/null || true
    trap - EXIT
}
shoot panel "SimSynth Panel" PanelEditor.png EditorWindow.png
shoot monitor "MIDI Monitor" MonitorEditor.png
echo "wrote $out/PanelEditor.png $out/EditorWindow.png $out/MonitorEditor.png"
