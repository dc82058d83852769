#!/bin/sh
# Runs a command against a real, unlocked Secret Service: a gnome-keyring daemon on the current
# (private) session bus, with its keyrings in a fresh temporary folder. Meant to run under
# dbus-run-session, never with a DISPLAY (a locked keyring would open a prompt and hang).
set -eu
unset DISPLAY WAYLAND_DISPLAY
keyring_home=$(mktemp -d "${TMPDIR:-/tmp}/orvel-keyring-XXXXXX")
daemon_pid=

# The daemon outlives the private bus and keeps writing its keyring files, so it is stopped, and
# waited for, before its folder goes. "gnome-keyring-daemon --unlock" does not print its PID, so
# the PID comes from the bus; "kill 0" would signal this whole process group instead.
cleanup() {
    if [ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null; then
        tries=0
        while [ "$tries" -lt 50 ] && [ -r "/proc/$daemon_pid/stat" ] \
            && [ "$(cut -d' ' -f3 "/proc/$daemon_pid/stat" 2>/dev/null)" != Z ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
    fi
    rm -rf "$keyring_home"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

export XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf test | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL

bus_call() {
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        "org.freedesktop.DBus.$1" string:org.freedesktop.secrets
}
# The daemon prints its environment before it owns its bus name. A test starting earlier would
# have the bus activate a second, locked daemon, so wait for the name.
tries=0
until bus_call NameHasOwner | grep -q true; do
    tries=$((tries + 1))
    if [ "$tries" -ge 100 ]; then
        echo "with-keyring.sh: gnome-keyring did not provide the Secret Service" >&2
        exit 1
    fi
    sleep 0.1
done
daemon_pid=$(bus_call GetConnectionUnixProcessID | awk '{ print $2 }')
"$@"
