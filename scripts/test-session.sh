#!/usr/bin/env bash
# Runs inside dbus-run-session: throw-away HOME and XDG folders, an unlocked
# test keyring, offscreen Qt, silent audio; then CTest in each build folder.
# Usage: test-session.sh BUILD [BUILD...] [--] [ctest arguments]
set -euo pipefail
builds=()
while [ $# -gt 0 ] && [ "$1" != "--" ] && [ -f "$1/CTestTestfile.cmake" ]; do
  builds+=("$1"); shift
done
[ "${1:-}" = "--" ] && shift
[ ${#builds[@]} -gt 0 ] || { echo "test-session: no build folder given" >&2; exit 2; }
source "$(dirname "${BASH_SOURCE[0]}")/session-env.sh"
trap session_end EXIT
session_begin
jobs="$(nproc)"
status=0
for build in "${builds[@]}"; do
  echo "== Suites of $build"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" || status=1
done
exit $status
