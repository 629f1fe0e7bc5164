#!/usr/bin/env bash
# A book opened from the desktop: the real lirabel against Evince, each
# started on a 102 MB image PDF under its own Xvfb at 1280x800 with a
# throw-away home and session bus. Evince is timed from its start to the
# first screen that shows the book's first page. Lirabel imports the file
# (by design) and shows its card first: timed from its start to the card
# with its cover, and to the page readable, the card clicked and "Lire"
# clicked at once as each shows, the clicks' own time not counted (start to
# card, click to sheet, click to page painted, added up). The page is magenta
# noise, which colour_probe looks for. Judged: the page readable, the one a
# reader waits for, against Evince's. Rounds alternate between the two
# programs so both see the same load; then bench_file_import times the
# import itself against cp + sync --data + sha256sum of the same file (both
# copies reach the disk), and a known file opened again, in its own process,
# round by round.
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

# Where, at 1280x800, the first card and the sheet's "Lire" are, and how
# many magenta pixels show once the sheet's cover is over the card's, and
# once the page is painted.
card_x=95 card_y=180 sheet_pixels=40000
read_x=630 read_y=266 page_pixels=150000

# One start: a fresh home, the probe starting the program, then (with
# reading) the card and "Lire" clicked, then the program and its bus ended.
# Prints the probe's milliseconds: to the book on screen, then with reading
# to the sheet and to the page, each from its click.
open_once() { # name display reading command...
    local name=$1 display=$2 reading=$3; shift 3
    local home="$work/$name-home"
    rm -rf "$home"
    mkdir -p "$home/run" "$home/.config/Lirabel" && chmod 700 "$home/run"
    printf '[General]\nlirabel.welcome.completed=true\n' >"$home/.config/Lirabel/Lirabel.ini"
    HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" DISPLAY="$display" \
        setsid "$work/probe" open "$magenta" -- dbus-run-session -- "$@" >"$work/$name.once" 2>>"$work/$name.log" &
    local probe=$!
    # The probe prints once the page or card shows; the program then goes.
    for _ in $(seq 3500); do [ -s "$work/$name.once" ] && break; sleep 0.01; done
    local shown sheet=- page=-
    shown=$(cat "$work/$name.once" 2>/dev/null)
    if [ "$reading" = reading ] && [ -n "$shown" ] && [ "$shown" != timeout ]; then
        sheet=$(DISPLAY=$display "$work/probe" click $card_x $card_y $magenta $sheet_pixels)
        [ "$sheet" != timeout ] && page=$(DISPLAY=$display "$work/probe" click $read_x $read_y $magenta $page_pixels)
    fi
    kill -TERM -- "-$probe" 2>/dev/null
    sleep 0.3
    kill -KILL -- "-$probe" 2>/dev/null
    wait "$probe" 2>/dev/null
    echo "${shown:-timeout} $sheet $page"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 1; round <= rounds; round++)); do
    read -r card sheet page < <(open_once lirabel "$display_lirabel" reading "$lirabel" -geometry 1280x800+0+0 "$work/livre.pdf")
    read -r e _ < <(open_once evince "$display_evince" page evince "$work/livre.pdf")
    echo "round $round: lirabel card $card ms, then sheet $sheet ms and page $page ms from their clicks;" \
        "evince page $e ms (load $(cut -d' ' -f1 /proc/loadavg))"
    echo "$card $sheet $page" >>"$work/lirabel.times"
    echo "$e" >>"$work/evince.times"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$work/lirabel.times" "$work/evince.times" <<'PY'
import statistics, sys

def ms(word):
    return 1e9 if word in ("timeout", "-") else float(word)

lirabel = [[ms(w) for w in line.split()] for line in open(sys.argv[1]) if line.strip()]
evince = [ms(line.split()[0]) for line in open(sys.argv[2]) if line.strip()]
cards = [card for card, _, _ in lirabel]
readable = [card + sheet + page for card, sheet, page in lirabel]
def report(what, values):
    print("%s: median %.0f ms, min %.0f, max %.0f" % (what, statistics.median(values), min(values), max(values)))
    return statistics.median(values)
report("lirabel exec to card painted", cards)
lm = report("lirabel exec to page readable (card, then sheet and page from their clicks)", readable)
em = report("evince exec to page painted", evince)
good = lm <= em
print("%s exec to a readable page, lirabel against evince, median: %.2fx (%.0f ms vs %.0f ms) (target <= 1.0x)"
      % ("PASS" if good else "FAIL", lm / em, lm, em))
sys.exit(0 if good else 1)
PY
open_status=$?

"$importer" "$work/livre.pdf"
import_status=$?
exit $((open_status || import_status))
