# Helpers for scenarios run by scripts/usb-guest/run.sh; a scenario sources
# it with  . "$USB_GUEST_LIB"  and runs as root in a fresh $HOME. Exit 0
# passes, 77 skips (the last line of output says why), anything else fails.
#
# Set by the guest: CVKEYS_CLI, USB_GUEST_BUILD_DIR, USB_GUEST_SOURCE_DIR,
# USB_GUEST_DEVICE_CMD (may be empty), USB_GUEST_OUT (this scenario's
# results folder on the host), USB_GUEST_SCRATCH (its scratch folder).
set -euo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
note() { echo "--- $*"; }

# need_device: skip unless a device program was given.
need_device() {
    [ -n "${USB_GUEST_DEVICE_CMD:-}" ] || skip "no device program (run.sh --device CMD)"
}

# wait_for SECONDS COMMAND...: retries COMMAND every 0.2 s until it succeeds.
# The guest runs emulated, a few times slower than the host: be generous.
wait_for() {
    local limit=$1 start=$SECONDS
    shift
    until "$@"; do
        [ $((SECONDS - start)) -lt "$limit" ] || return 1
        sleep 0.2
    done
}

# expect_in FILE TEXT: FILE holds TEXT (a fixed string), else fail showing FILE.
expect_in() {
    grep -qF -- "$2" "$1" && return 0
    echo "expected '$2' in $1, which holds:"
    sed 's/^/    /' "$1"
    exit 1
}

# expect_not_in FILE TEXT
expect_not_in() {
    grep -qF -- "$2" "$1" || return 0
    echo "did not expect '$2' in $1, which holds:"
    sed 's/^/    /' "$1"
    exit 1
}

# The device program reads its commands (plug MODEL[:k=v,...], unplug PID,
# quit) line by line from standard input; its output goes to device.log in
# the results. device_start [ARGS...] starts it, device COMMAND... sends one
# command, device_stop ends it.
device_start() {
    need_device
    local fifo=$USB_GUEST_SCRATCH/device.in
    mkfifo "$fifo"
    # shellcheck disable=SC2086  # the command is a command line
    $USB_GUEST_DEVICE_CMD "$@" <"$fifo" >>"$USB_GUEST_OUT/device.log" 2>&1 &
    USB_GUEST_DEVICE_PID=$!
    exec 7>"$fifo"
}
device() {
    echo "$*" >&7
}
device_stop() {
    [ -n "${USB_GUEST_DEVICE_PID:-}" ] || return 0
    echo quit >&7 2>/dev/null || true
    exec 7>&-
    wait "$USB_GUEST_DEVICE_PID" || true
    USB_GUEST_DEVICE_PID=
}

# usb_devices VID: the number of USB devices with this vendor id (hex).
usb_devices() {
    local n=0 f
    for f in /sys/bus/usb/devices/*/idVendor; do
        [ -f "$f" ] && [ "$(cat "$f")" = "$1" ] && n=$((n + 1))
    done
    echo "$n"
}

# add_user NAME: a user without any extra group (the root's changes stay in
# the guest).
add_user() {
    id "$1" >/dev/null 2>&1 && return 0
    useradd --create-home --home-dir "/tmp/home-$1" --shell /bin/bash --user-group "$1"
}

# as_user NAME COMMAND...: runs COMMAND as NAME with NAME's home.
as_user() {
    local name=$1 home
    shift
    home=$(getent passwd "$name" | cut -d: -f6)
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
        XDG_CACHE_HOME=$home/.cache XDG_STATE_HOME=$home/.local/state XDG_RUNTIME_DIR= \
        setpriv --reuid="$name" --regid="$name" --init-groups -- "$@"
}
