# Sourced by the screenshot scripts (bash, under Xvfb without a window manager).
# Needs xdotool and ImageMagick (import, convert).

# shoot <window id> <file>: the window as it shows on the screen. Xvfb without a window
# manager draws no frame around windows, so the screen is cropped to the window's area.
shoot() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root /tmp/mw_screen_full.png
    convert /tmp/mw_screen_full.png -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}
