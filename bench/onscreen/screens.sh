# Sourced by the on-screen comparisons, with $work (a scratch folder) and
# the array pids (servers to end) set: the probe and the X servers.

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
