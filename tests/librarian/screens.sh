#!/bin/bash
# Screenshots of the SysEx Librarian, the demo Workspace and the first start's Setup dialog
# proposing it (the program itself, as a new user starts it) for the manual, under Xvfb:
#   xvfb-run -a -s "-screen 0 1280x800x24" bash tests/librarian/screens.sh <build dir> <output folder>
# Needs xdotool and ImageMagick (import, convert).
set -euo pipefail
source "$(dirname "$0")/../support/screens.sh"
build=${1:-build}
out=${2:-kernel/images}
mkdir -p "$out"
"$build/bin/librarian_screens" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

editor=$(xdotool search --sync --onlyvisible --name "^SysEx Librarian" | head -1)
sleep 2
eval "$(xdotool getwindowgeometry --shell "$editor")"
import -window root /tmp/librarian_screen_full.png
convert /tmp/librarian_screen_full.png -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/LibrarianEditor.png"
convert /tmp/librarian_screen_full.png -crop "1270x510+0+0" +repage "$out/DemoWorkspace.png"
kill $pid
wait $pid 2>/dev/null || true
trap - EXIT

# A new user: no preferences yet, the virtual MIDI service, the sample plug-ins.
home=$(mktemp -d)
HOME=$home XDG_CONFIG_HOME=$home/.config MW2_MIDI_DRIVER=virtual MW2_PLUGIN_DIR="$build/plugins" \
  "$build/bin/mixwarden" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$home"' EXIT
setup=$(xdotool search --sync --onlyvisible --name "^Setup for" | head -1)
sleep 1
shoot "$setup" "$out/FirstStartSetup.png"
kill $pid
wait $pid 2>/dev/null || true
rm -rf "$home"
trap - EXIT
echo "wrote $out/LibrarianEditor.png $out/DemoWorkspace.png $out/FirstStartSetup.png"
