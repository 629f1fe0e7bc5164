#!/usr/bin/env bash
# On-screen page turn: the real lirabel window against Evince, each under its
# own Xvfb at 1280x800, a 1,000-page text PDF open at page 500. Page Down is
# sent through XTEST 300 ms apart; page_turn_probe times the key to the first
# repaint that changes the screen's pixels. Batches alternate between the two
# programs so both see the same machine load.
#
# Usage: compare_page_turn.sh [turns per program] [lirabel binary]
# Evince is a comparison tool installed by hand (apt-get install evince);
# without it the script prints a SKIP line and exits 0.
set -u
turns=${1:-100}
lirabel=${2:-${LIRABEL:-build/reltests/Lirabel/lirabel}}
batch=20
interval_ms=300
here=$(cd "$(dirname "$0")" && pwd)

for tool in evince Xvfb xdotool dbus-run-session gcc python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP on-screen page turn: $tool is not installed"
        exit 0
    fi
done
if [ ! -x "$lirabel" ]; then
    echo "SKIP on-screen page turn: no lirabel binary at $lirabel"
    exit 0
fi
lirabel=$(cd "$(dirname "$lirabel")" && pwd)/$(basename "$lirabel")

work=$(mktemp -d /tmp/page_turn_compare.XXXXXX)
pids=()   # Xvfb servers
groups=() # each program runs in its own process group with its bus daemons
cleanup() {
    for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null; done
    sleep 0.5
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The Xdamage/Xtst headers may be missing, so the probe links their runtime
# libraries by path.
libdir=/usr/lib/x86_64-linux-gnu
gcc -O2 -o "$work/probe" "$here/page_turn_probe.c" \
    "$libdir/libXdamage.so.1" "$libdir/libXtst.so.6" -lX11 || exit 1
python3 "$here/make_text_pdf.py" "$work/book.pdf" 1000 || exit 1

start_xvfb() { # name -> sets display_<name>
    local fifo="$work/$1.display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" 2>"$work/$1.xvfb.log" &
    pids+=($!)
    for _ in $(seq 50); do [ -s "$fifo" ] && break; sleep 0.1; done
    printf -v "display_$1" ':%s' "$(head -1 "$fifo")"
}
start_xvfb lirabel
start_xvfb evince

# Each program gets a throw-away HOME and its own session bus, so the user's
# settings, library and any running instance stay out of the measurement.
launch() { # name display command...
    local name=$1 display=$2; shift 2
    mkdir -p "$work/$name/run" && chmod 700 "$work/$name/run"
    HOME="$work/$name" XDG_RUNTIME_DIR="$work/$name/run" DISPLAY="$display" \
        setsid dbus-run-session -- "$@" >"$work/$name.log" 2>&1 &
    groups+=($!)
}

wait_window() { # display name-pattern -> window id
    for _ in $(seq 100); do
        local w
        w=$(DISPLAY=$1 xdotool search --onlyvisible --name "$2" 2>/dev/null | head -1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.2
    done
    return 1
}

# Lirabel: the welcome tour is marked done, the PDF given on the command line
# is imported, Return on its cover opens the reader, Ctrl+G goes to page 500.
mkdir -p "$work/lirabel/.config/Lirabel"
printf '[General]\nlirabel.welcome.completed=true\n' >"$work/lirabel/.config/Lirabel/Lirabel.ini"
launch lirabel "$display_lirabel" "$lirabel" -geometry 1280x800+0+0 "$work/book.pdf"
if ! wait_window "$display_lirabel" Lirabel >/dev/null; then
    echo "FAIL on-screen page turn: lirabel window never appeared"; exit 1
fi
sleep 3
(
    export DISPLAY=$display_lirabel
    xdotool mousemove 95 180 click 1; sleep 0.5
    xdotool key Return; sleep 3
    xdotool key ctrl+g; sleep 1
    xdotool type 500; xdotool key Return; sleep 2
    xdotool mousemove 640 400
)

launch evince "$display_evince" evince -p 500 "$work/book.pdf"
if ! ew=$(wait_window "$display_evince" 'book\.pdf'); then
    echo "FAIL on-screen page turn: evince window never appeared"; exit 1
fi
DISPLAY=$display_evince xdotool windowmove "$ew" 0 0 windowsize "$ew" 1280 800
sleep 3
DISPLAY=$display_evince xdotool mousemove 640 400

echo "load before: $(uptime)"
# Keys go to the window under the pointer (no window manager), which the
# pointer moves above set for each display.
for ((done_turns = 0; done_turns < turns; done_turns += batch)); do
    n=$((turns - done_turns < batch ? turns - done_turns : batch))
    for name in lirabel evince; do
        display_var="display_$name"
        DISPLAY=${!display_var} "$work/probe" "$n" "$interval_ms" Next \
            >>"$work/$name.times" 2>>"$work/$name.rects"
    done
done
echo "load after: $(uptime)"
# PAGE_TURN_SHOTS=dir keeps a picture of each screen after the run, to check
# that both programs really turned pages, and (with PROBE_VERBOSE=1) where each
# turn's first change was.
if [ -n "${PAGE_TURN_SHOTS:-}" ] && command -v import >/dev/null; then
    mkdir -p "$PAGE_TURN_SHOTS"
    DISPLAY=$display_lirabel import -window root "$PAGE_TURN_SHOTS/lirabel.png"
    DISPLAY=$display_evince import -window root "$PAGE_TURN_SHOTS/evince.png"
    cp "$work"/*.rects "$work"/*.times "$PAGE_TURN_SHOTS/"
fi

python3 - "$work/lirabel.times" "$work/evince.times" <<'PY'
import sys

def load(path):
    firsts, lasts, timeouts = [], [], 0
    for line in open(path):
        if line.startswith("timeout"):
            timeouts += 1
            firsts.append(1000.0)  # counted as a one-second turn
        else:
            first, last = map(float, line.split())
            firsts.append(first)
            lasts.append(last)
    return sorted(firsts), sorted(lasts), timeouts

def pct(values, p):  # nearest rank
    return values[max(0, -(-len(values) * p // 100) - 1)]

stats = {}
for name, path in (("lirabel", sys.argv[1]), ("evince", sys.argv[2])):
    v, last, t = load(path)
    stats[name] = (pct(v, 50), pct(v, 90))
    # The last change is when the screen stopped changing before the next key.
    print("%s: %d turns, first change median %.1f ms, p90 %.1f ms, max %.1f ms; "
          "last change median %.1f ms, p90 %.1f ms; %d without change"
          % (name, len(v), stats[name][0], stats[name][1], v[-1],
             pct(last, 50) if last else 0, pct(last, 90) if last else 0, t))
ok = True
for i, what in ((0, "median"), (1, "90th percentile")):
    lir, evi = stats["lirabel"][i], stats["evince"][i]
    good = lir <= evi
    ok &= good
    print("%s on-screen page turn %s key to screen change: %.1f ms (target <= Evince %.1f ms)"
          % ("PASS" if good else "FAIL", what, lir, evi))
sys.exit(0 if ok else 1)
PY
