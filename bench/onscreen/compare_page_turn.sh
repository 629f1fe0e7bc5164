#!/usr/bin/env bash
# On-screen page turn: the real lirabel window against Evince, each under its
# own Xvfb at 1280x800, on two books in turn: a 1,000-page text PDF open at
# page 500, then a scanned book (one picture of noise a page, about 1 MB each)
# from its first page. Both programs show one whole page at a time (Evince
# set to single page, fit page, in a throw-away profile), so one key is one
# new page in both. Page Down is sent through XTEST 300 ms apart;
# colour_probe reads the screen through shared memory and times the key to
# the first screen where the next page shows (each text page carries a band
# of its own colour, each scanned page is noise near its own colour) and the
# page before is gone. Batches alternate between the two programs so both
# see the same machine load; the whole is run several times and each run's
# figures shown, for their spread (the scanned book starts again from its
# first page at each run). Judged per book: median and 90th percentile
# against Evince's, and no turn over 50 ms.
#
# Usage: compare_page_turn.sh [turns per program and run] [lirabel binary] [runs] [bench_file_import binary]
# Evince is a comparison tool installed by hand (apt-get install evince);
# without it the script prints a SKIP line and exits 0. Without
# bench_file_import (the scanned book's writer) the scanned book is left out.
set -u
turns=${1:-100}
lirabel=${2:-${LIRABEL:-build/reltests/Lirabel/lirabel}}
runs=${3:-3}
writer=${4:-${BENCH_FILE_IMPORT:-build/reltests/benchmarks/bench_file_import}}
batch=20
interval_ms=300
here=$(cd "$(dirname "$0")" && pwd)

source "$here/screens.sh"
skip_unless_tools "on-screen page turn" evince gsettings Xvfb xdotool dbus-run-session gcc python3
if [ ! -x "$lirabel" ]; then
    echo "SKIP on-screen page turn: no lirabel binary at $lirabel"
    exit 0
fi
lirabel=$(cd "$(dirname "$lirabel")" && pwd)/$(basename "$lirabel")

work=$(mktemp -d /tmp/page_turn_compare.XXXXXX)
pids=()   # Xvfb servers
groups=() # each program runs in its own process group with its bus daemons
trap end_screens EXIT

build_probe || exit 1
python3 "$here/make_text_pdf.py" "$work/text.pdf" 1000 || exit 1
read -r -a colours <<<"$(python3 "$here/make_text_pdf.py" --colours)"
books=(text)
if [ -x "$writer" ]; then
    # One page more than the turns of a run: each run starts from the first.
    "$writer" --write-pdf "$work/images.pdf" $((turns + 1)) "${colours[@]}" >/dev/null 2>&1 || exit 1
    books+=(images)
else
    echo "the scanned book is left out: no bench_file_import at $writer"
fi

start_xvfb lirabel
start_xvfb evince

# Each program gets a throw-away HOME and its own session bus, so the user's
# settings, library and any running instance stay out of the measurement.
launch() { # name display command...
    local name=$1 display=$2; shift 2
    mkdir -p "$work/$name/run" && chmod 700 "$work/$name/run"
    HOME="$work/$name" XDG_RUNTIME_DIR="$work/$name/run" XDG_CONFIG_HOME="$work/$name/.config" \
        DISPLAY="$display" \
        setsid dbus-run-session -- "$@" >>"$work/$name.log" 2>&1 &
    groups+=($!)
}

# Ends both programs, keeping the X servers for the next book.
end_programs() {
    local group
    for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null; done
    sleep 1
    for group in "${groups[@]}"; do kill -KILL -- "-$group" 2>/dev/null; done
    groups=()
    rm -rf "$work/lirabel" "$work/evince"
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

# Opens book (a name in $work) at page in both programs, the pointer over each page.
open_book() { # book page
    local book=$1 page=$2
    # Lirabel: the welcome tour is marked done, the PDF given on the command
    # line is imported, Return on its cover opens the reader, Ctrl+G goes to the page.
    mkdir -p "$work/lirabel/.config/Lirabel"
    printf '[General]\nlirabel.welcome.completed=true\n' >"$work/lirabel/.config/Lirabel/Lirabel.ini"
    launch lirabel "$display_lirabel" "$lirabel" -geometry 1280x800+0+0 "$work/$book.pdf"
    if ! wait_window "$display_lirabel" Lirabel >/dev/null; then
        echo "FAIL on-screen page turn: lirabel window never appeared"; exit 1
    fi
    sleep 3
    (
        export DISPLAY=$display_lirabel
        xdotool mousemove 95 180 click 1; sleep 0.5
        xdotool key Return; sleep 3
        if [ "$page" -gt 1 ]; then
            xdotool key ctrl+g; sleep 1
            xdotool type "$page"; xdotool key Return; sleep 2
        fi
        xdotool mousemove 640 400
    )

    # Evince shows one page at a time, fitted whole, like Lirabel's reader: its
    # defaults for new documents, in a settings file of the throw-away home.
    mkdir -p "$work/evince"
    for key in "continuous false" "sizing-mode 'fit-page'"; do
        HOME="$work/evince" XDG_CONFIG_HOME="$work/evince/.config" GSETTINGS_BACKEND=keyfile \
            gsettings set org.gnome.Evince.Default ${key} || exit 1
    done
    GSETTINGS_BACKEND=keyfile launch evince "$display_evince" evince -p "$page" "$work/$book.pdf"
    local ew
    if ! ew=$(wait_window "$display_evince" "$book\\.pdf"); then
        echo "FAIL on-screen page turn: evince window never appeared"; exit 1
    fi
    DISPLAY=$display_evince xdotool windowmove "$ew" 0 0 windowsize "$ew" 1280 800
    sleep 3
    DISPLAY=$display_evince xdotool mousemove 640 400
}

# Keys go to the window under the pointer (no window manager), which the
# pointer moves above set for each display.
for book in "${books[@]}"; do
    if [ "$book" = text ]; then open_book text 500; else open_book images 1; fi
    for ((run = 1; run <= runs; run++)); do
        if [ "$book" = images ] && [ "$run" -gt 1 ]; then
            # Back to the first page, in both, and time to draw the pages around it.
            DISPLAY=$display_lirabel xdotool key ctrl+Home
            DISPLAY=$display_evince xdotool key ctrl+Home
            sleep 2
        fi
        echo "$book, run $run, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
        for ((done_turns = 0; done_turns < turns; done_turns += batch)); do
            n=$((turns - done_turns < batch ? turns - done_turns : batch))
            for name in lirabel evince; do
                display_var="display_$name"
                DISPLAY=${!display_var} "$work/probe" turn "$n" "$interval_ms" Next "${colours[@]}" \
                    >>"$work/$book.$name.$run.times"
            done
        done
        echo "$book, run $run, load after: $(cut -d' ' -f1-3 /proc/loadavg)"
    done
    # PAGE_TURN_SHOTS=dir keeps a picture of each screen after the runs, to
    # check that both programs really turned whole pages.
    if [ -n "${PAGE_TURN_SHOTS:-}" ] && command -v import >/dev/null; then
        mkdir -p "$PAGE_TURN_SHOTS"
        DISPLAY=$display_lirabel import -window root "$PAGE_TURN_SHOTS/$book.lirabel.png"
        DISPLAY=$display_evince import -window root "$PAGE_TURN_SHOTS/$book.evince.png"
        cp "$work"/"$book".*.times "$PAGE_TURN_SHOTS/"
    fi
    end_programs
done

python3 - "$work" "$runs" "${books[@]}" <<'PY'
import sys

work, runs, books = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
# One frame of tolerance would hide a real lag on an unsynchronised X server:
# 2 ms is the measurement's own noise at rest.
tolerance = 2.0
# A turn slower than this is one a reader notices, whatever the median.
slow = 50.0

def load(path):
    times, timeouts = [], 0
    for line in open(path):
        if line.startswith("timeout"):
            timeouts += 1
            times.append(1000.0)  # counted as a one-second turn
        else:
            times.append(float(line))
    return sorted(times), timeouts

def pct(values, p):  # nearest rank
    return values[max(0, -(-len(values) * p // 100) - 1)]

ok = True
for book in books:
    every = {"lirabel": [], "evince": []}
    spread = {"lirabel": [], "evince": []}
    for run in range(1, runs + 1):
        for name in ("lirabel", "evince"):
            times, timeouts = load("%s/%s.%s.%d.times" % (work, book, name, run))
            every[name] += times
            spread[name].append(pct(times, 50))
            print("%s, run %d %s: %d turns, key to next page median %.1f ms, p90 %.1f ms, max %.1f ms, "
                  "%d over %.0f ms; %d without the next page"
                  % (book, run, name, len(times), pct(times, 50), pct(times, 90), times[-1],
                     sum(t > slow for t in times), slow, timeouts))
    for name in ("lirabel", "evince"):
        print("%s, %s: median of the runs from %.1f to %.1f ms"
              % (book, name, min(spread[name]), max(spread[name])))
    for p, what in ((50, "median"), (90, "90th percentile")):
        lir, evi = pct(sorted(every["lirabel"]), p), pct(sorted(every["evince"]), p)
        good = lir <= evi + tolerance
        ok &= good
        print("%s on-screen page turn, %s, %s, key to next page: %.1f ms (target <= Evince %.1f ms + %.0f ms)"
              % ("PASS" if good else "FAIL", book, what, lir, evi, tolerance))
    slower = sum(t > slow for t in every["lirabel"])
    good = slower == 0
    ok &= good
    print("%s on-screen page turn, %s, turns over %.0f ms: %d of %d (target none; Evince %d)"
          % ("PASS" if good else "FAIL", book, slow, slower, len(every["lirabel"]),
             sum(t > slow for t in every["evince"])))
sys.exit(0 if ok else 1)
PY
