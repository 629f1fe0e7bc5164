# Sourced by the on-screen comparisons, with $work (a scratch folder) and
# the arrays pids (X servers) and groups (process groups of the programs
# measured, with their bus daemons) set: the probe and the X servers.

# Exits with a SKIP line for WHAT unless every TOOL is installed, and the
# MIT-SHM header the probe reads the screen with. skip_unless_tools WHAT TOOL...
skip_unless_tools() {
    local what=$1 tool
    shift
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP $what: $tool is not installed"
            exit 0
        fi
    done
    if [ ! -f /usr/include/X11/extensions/XShm.h ]; then
        echo "SKIP $what: the MIT-SHM header (libxext-dev) is not installed"
        exit 0
    fi
}

# Ends the programs measured, then the X servers, and removes $work: the
# comparisons' EXIT trap.
end_screens() {
    local group pid
    for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null; done
    [ ${#groups[@]} -eq 0 ] || sleep 0.5
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}

# The Xdamage/Xtst headers may be missing, so the probe links their runtime
# libraries by path. Builds $work/probe; false when it does not build.
build_probe() {
    local here libdir=/usr/lib/x86_64-linux-gnu
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    gcc -O2 -o "$work/probe" "$here/colour_probe.c" \
        "$libdir/libXdamage.so.1" "$libdir/libXtst.so.6" "$libdir/libXext.so.6" -lX11
}

# An Xvfb at 1280x800 of its own: start_xvfb NAME sets display_NAME.
start_xvfb() {
    local fifo="$work/$1.display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" 2>"$work/$1.xvfb.log" &
    pids+=($!)
    for _ in $(seq 50); do [ -s "$fifo" ] && break; sleep 0.1; done
    printf -v "display_$1" ':%s' "$(head -1 "$fifo")"
}
