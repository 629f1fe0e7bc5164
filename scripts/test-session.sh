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
scratch="$(mktemp -d /tmp/lirabel-tests.XXXXXX)"
trap 'kill ${keyring_pid:-} 2>/dev/null || true; rm -rf "$scratch"' EXIT
export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
export LIRABEL_AUDIO_OUTPUT=null
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A login keyring unlocked with a test password serves the Secret Service.
eval "$(printf 'lirabel-test' | gnome-keyring-daemon --unlock --components=secrets,pkcs11 2>/dev/null)" || true
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL
# The keychain tests need the default collection unlocked; say so loudly when
# it is not, and let those tests fail rather than skip.
locked="$(gdbus call --session --dest org.freedesktop.secrets \
            --object-path /org/freedesktop/secrets/aliases/default \
            --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked 2>&1 || true)"
if [ "$locked" != "(<false>,)" ]; then
  echo "test-session: the test keyring is not unlocked ($locked)" >&2
fi
export LIRABEL_TEST_KEYRING=1
jobs="$(nproc)"
status=0
for build in "${builds[@]}"; do
  echo "== Suites of $build"
  ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" || status=1
done
exit $status
