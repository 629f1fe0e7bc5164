#!/usr/bin/env bash
# Runs many random schedules of reading places (the journey of
# tests/app/tst_JourneyPlacesUnderRandomSchedules.cpp, of which CI runs 20):
# two or three Lirabel processes reading the same books of one calibre-server
# account on 127.0.0.1 while they are quit, ended and killed, the server is
# stopped and started, networks are cut, clocks set a day off, computers put
# to sleep and files damaged. Prints "N schedules, K lost", then the seed of
# each schedule that lost a reading, or could not be run, and what happened.
#
#   bench/places-schedules.sh [-j N] [COUNT [FIRST_SEED]]
#                                                    COUNT schedules (500) of 20 steps
#                                                    (LIRABEL_PLACES_STEPS) from
#                                                    FIRST_SEED (a new one each run),
#                                                    in N runs side by side (1), each
#                                                    with its own server and bus
#   bench/places-schedules.sh --seed SEED [STEPS]    one schedule again, step by step
#                                                    (CI's have 10 steps)
#
# About ten seconds a schedule on an idle machine. Builds the release test
# build (build/reltests) first, as scripts/run-tests.sh does.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LIRABEL_RELEASE_TEST_BUILD_DIR:-$root/build/reltests}"

jobs=1
if [ "${1:-}" = "-j" ]; then
  jobs="${2:?usage: $0 -j N [COUNT [FIRST_SEED]]}"
  shift 2
fi

if [ "${1:-}" = "--seed" ]; then
  [ -n "${2:-}" ] || { echo "usage: $0 --seed SEED [STEPS]" >&2; exit 2; }
  export LIRABEL_PLACES_SEED="$2" LIRABEL_PLACES_STEPS="${3:-20}" LIRABEL_PLACES_LOG=1
else
  export LIRABEL_PLACES_STEPS="${LIRABEL_PLACES_STEPS:-20}"
  export LIRABEL_PLACES_SCHEDULES="${1:-500}"
  export LIRABEL_PLACES_FIRST_SEED="${2:-$(( (RANDOM << 15 | RANDOM) + 1000 ))}"
  echo "$LIRABEL_PLACES_SCHEDULES schedules of $LIRABEL_PLACES_STEPS steps from seed $LIRABEL_PLACES_FIRST_SEED"
fi

"$root/scripts/install-deps.sh"
source "$root/scripts/build-config.sh"
cmake -S "$root" -B "$build" "${release_config[@]}" -DLIRABEL_BUILD_TESTS=ON -DLIRABEL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" --target tst_app places_computer_child

# The journey as CTest runs it (tests/app/CMakeLists.txt), on a D-Bus session
# and keyring of its own, with a calibre-server of its own built anew.
export LIRABEL_CALIBRE_FIXTURE="$root/tests/fixtures/calibre/calibre_fixture.py"
export LIRABEL_PYTHON="$(command -v python3)" QTEST_FUNCTION_TIMEOUT=600000
export LIRABEL_SOURCE_DIR="$root" LIRABEL_FIXTURES_DIR="$root/tests/fixtures" LIRABEL_FAIL_ON_SKIP=1
export LIRABEL_TEST_KEYRING=1 QTEST_DISABLE_STACK_DUMP=1 LC_ALL=C.UTF-8 LANGUAGE=
cd "$build/tests/app"
if [ "$jobs" -le 1 ] || [ -n "${LIRABEL_PLACES_SEED:-}" ]; then
  exec "$root/scripts/own-bus.sh" ./tst_app tst_JourneyPlacesUnderRandomSchedules -silent
fi

# N runs, each its share of the seeds in a row; their summaries added up.
outputs="$(mktemp -d)"
trap 'rm -rf "$outputs"' EXIT
total="$LIRABEL_PLACES_SCHEDULES" first="$LIRABEL_PLACES_FIRST_SEED"
runs=()
for ((n = 0; n < jobs; n++)); do
  share=$(( total / jobs + (n < total % jobs ? 1 : 0) ))
  [ "$share" -gt 0 ] || continue
  LIRABEL_PLACES_SCHEDULES="$share" LIRABEL_PLACES_FIRST_SEED="$first" \
    "$root/scripts/own-bus.sh" ./tst_app tst_JourneyPlacesUnderRandomSchedules -silent \
    >"$outputs/$n.out" 2>&1 &
  runs+=("$!")
  first=$(( first + share ))
done
status=0
for run in "${runs[@]}"; do wait "$run" || status=$?; done
ran=0 lost=0
for out in "$outputs"/*.out; do
  summary="$(grep -E '^[0-9]+ schedules, [0-9]+ lost$' "$out" | tail -n1 || true)"
  if [ -z "$summary" ]; then
    echo "a run did not finish:" >&2
    tail -n 40 "$out" >&2
    status=1
    continue
  fi
  ran=$(( ran + ${summary%% *} ))
  lost=$(( lost + $(echo "$summary" | sed -E 's/.*, ([0-9]+) lost$/\1/') ))
  grep -E '^seed [0-9]+: ' "$out" || true
done
echo "$ran schedules, $lost lost"
[ "$lost" -eq 0 ] || echo "Run one again, step by step: bench/places-schedules.sh --seed SEED $LIRABEL_PLACES_STEPS"
exit $status
