#!/bin/sh
# Runs a command against a real, unlocked Secret Service: a gnome-keyring daemon on the current
# (private) session bus, with its keyrings in a fresh temporary folder. Meant to run under
# dbus-run-session, never with a DISPLAY (a locked keyring would open a prompt and hang).
set -eu
unset DISPLAY WAYLAND_DISPLAY
keyring_home=$(mktemp -d "${TMPDIR:-/tmp}/orvel-keyring-XXXXXX")
# gnome-keyring-daemon --unlock does not always print its PID. "kill 0" would signal our whole
# process group (and turn every result into "Terminated"), so only a known PID is killed; the
# daemon also leaves on its own when the private session bus ends.
trap '[ -n "${GNOME_KEYRING_PID:-}" ] && kill "$GNOME_KEYRING_PID" 2>/dev/null; rm -rf "$keyring_home"' EXIT
export XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf test | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL GNOME_KEYRING_PID 2>/dev/null || true
"$@"
