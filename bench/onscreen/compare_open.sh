#!/usr/bin/env bash
# A book opened from the desktop: the real lirabel against Evince, each
# started on a 102 MB image PDF under its own Xvfb at 1280x800 with a
# throw-away home and session bus. Timed from the program's start to the
# first screen that shows the book's first page: Evince's page, Lirabel's
# card with its cover (the page is magenta noise, which colour_probe looks
# for). Rounds alternate between the two programs so both see the same
# load; then bench_file_import times the import itself against cp +
# sync --data + sha256sum of the same file (both copies reach the disk), in
# its own process, round by round.
#
# Usage: compare_open.sh [rounds] [lirabel binary] [bench_file_import binary]
# Evince is a comparison tool installed by hand (apt-get install evince);
# without it the script prints a SKIP line and exits 0.
set -u
rounds=${1:-5}
lirabel=${2:-${LIRABEL:-build/reltests/Lirabel/lirabel}}
importer=${3:-${BENCH_FILE_IMPORT:-build/reltests/benchmarks/bench_file_import}}
here=$(cd "$(dirname "$0")" && pwd)
magenta=E020E0

source "$here/screens.sh"
skip_unless_tools "book opened from the desktop" evince Xvfb dbus-run-session gcc python3
for binary in "$lirabel" "$importer"; do
    if [ ! -x "$binary" ]; then
        echo "SKIP book opened from the desktop: no binary at $binary"
        exit 0
    fi
done
lirabel=$(cd "$(dirname "$lirabel")" && pwd)/$(basename "$lirabel")

work=$(mktemp -d /tmp/open_compare.XXXXXX)
pids=()   # Xvfb servers
groups=() # none: each start is ended by open_once
trap end_screens EXIT

build_probe || exit 1
"$importer" --write-pdf "$work/livre.pdf" || exit 1

start_xvfb lirabel
start_xvfb evince

# One start: a fresh home, the probe starting the program, then the program
# and its bus ended. Prints the probe's milliseconds.
open_once() { # name display command...
    local name=$1 display=$2; shift 2
    local home="$work/$name-home"
    rm -rf "$home"
    mkdir -p "$home/run" "$home/.config/Lirabel" && chmod 700 "$home/run"
    printf '[General]\nlirabel.welcome.completed=true\n' >"$home/.config/Lirabel/Lirabel.ini"
    HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" DISPLAY="$display" \
        setsid "$work/probe" open "$magenta" -- dbus-run-session -- "$@" >"$work/$name.once" 2>>"$work/$name.log" &
    local probe=$!
    # The probe prints once the page or card shows; the program then goes.
    for _ in $(seq 350); do [ -s "$work/$name.once" ] && break; sleep 0.1; done
    kill -TERM -- "-$probe" 2>/dev/null
    sleep 0.3
    kill -KILL -- "-$probe" 2>/dev/null
    wait "$probe" 2>/dev/null
    if [ -s "$work/$name.once" ]; then cat "$work/$name.once"; else echo timeout; fi
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 1; round <= rounds; round++)); do
    l=$(open_once lirabel "$display_lirabel" "$lirabel" -geometry 1280x800+0+0 "$work/livre.pdf")
    e=$(open_once evince "$display_evince" evince "$work/livre.pdf")
    echo "round $round: lirabel card $l ms, evince page $e ms (load $(cut -d' ' -f1 /proc/loadavg))"
    echo "$l" >>"$work/lirabel.times"
    echo "$e" >>"$work/evince.times"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$work/lirabel.times" "$work/evince.times" <<'PY'
import statistics, sys

def load(path):
    return [1e9 if line.strip() == "timeout" else float(line) for line in open(path) if line.strip()]

lirabel, evince = load(sys.argv[1]), load(sys.argv[2])
lm, em = statistics.median(lirabel), statistics.median(evince)
print("lirabel exec to card painted: median %.0f ms, min %.0f, max %.0f" % (lm, min(lirabel), max(lirabel)))
print("evince exec to page painted: median %.0f ms, min %.0f, max %.0f" % (em, min(evince), max(evince)))
good = lm <= em
print("%s exec to book on screen, lirabel card against evince page, median: %.2fx (%.0f ms vs %.0f ms) (target <= 1.0x)"
      % ("PASS" if good else "FAIL", lm / em, lm, em))
sys.exit(0 if good else 1)
PY
open_status=$?

"$importer" "$work/livre.pdf"
import_status=$?
exit $((open_status || import_status))
