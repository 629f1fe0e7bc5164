#!/usr/bin/env bash
# Runs a suite that crashes; passes when it ends by a signal (exit status
# above 128), fails when it ends otherwise. A hang fails by the test's time-out.
status=0
"$@" || status=$?
if [ "$status" -gt 128 ]; then
  echo "the crash ended the suite with signal $((status - 128))"
  exit 0
fi
echo "the crashing suite ended with status $status, not by a signal" >&2
exit 1
