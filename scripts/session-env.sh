# Sourced by the test scripts, inside a D-Bus session of their own:
# session_begin makes throw-away HOME and XDG folders and serves the Secret
# Service from a test keyring unlocked with a test password; session_end stops
# that keyring and removes the folders.
session_begin() {
  session_scratch="$(mktemp -d /tmp/lirabel-tests.XXXXXX)"
  export HOME="$session_scratch/home"
  export XDG_DATA_HOME="$session_scratch/data" XDG_CONFIG_HOME="$session_scratch/config"
  export XDG_CACHE_HOME="$session_scratch/cache" XDG_RUNTIME_DIR="$session_scratch/runtime"
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # A suite that needs a given screen names its description (the offscreen
  # platform's configuration file) in LIRABEL_TEST_SCREEN.
  export QT_QPA_PLATFORM="offscreen${LIRABEL_TEST_SCREEN:+:configfile=$LIRABEL_TEST_SCREEN}"
  export LIRABEL_AUDIO_OUTPUT=null
  export LIRABEL_TEST_KEYRING=1
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # Started in the foreground, so this script knows the daemon it must stop.
  printf 'lirabel-test' | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$session_scratch/keyring.log" 2>&1 &
  session_keyring_pid=$!
  export GNOME_KEYRING_CONTROL="$XDG_RUNTIME_DIR/keyring"
  # The keychain tests need the default collection unlocked: wait for the
  # daemon to take its name (asking before would start a second, locked one),
  # then say so loudly when the collection is still locked, and let those
  # tests fail rather than skip.
  local locked="" tries
  for tries in $(seq 200); do
    if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
         --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
      locked="$(gdbus call --session --dest org.freedesktop.secrets \
                  --object-path /org/freedesktop/secrets/aliases/default \
                  --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked 2>&1 || true)"
      [ "$locked" = "(<false>,)" ] && return 0
    fi
    kill -0 "$session_keyring_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "test-session: the test keyring is not unlocked (${locked:-no Secret Service}):" >&2
  cat "$session_scratch/keyring.log" >&2
}

session_end() {
  if [ -n "${session_keyring_pid:-}" ]; then
    kill "$session_keyring_pid" 2>/dev/null || true
    wait "$session_keyring_pid" 2>/dev/null || true
  fi
  [ -n "${session_scratch:-}" ] && rm -rf "$session_scratch"
  return 0
}
