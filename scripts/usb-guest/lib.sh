# shellcheck shell=bash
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
    [ -n "${USB_GUEST_DEVICE_CMD:-}" ] || skip "no device program (build cvkeys-usbip, or run.sh --device CMD)"
}

# wait_for SECONDS COMMAND...: retries COMMAND every 0.2 s until it succeeds.
# COMMAND's arguments are taken once: wait on a function that looks afresh
# (wait_for 60 usb_device VID), not on  test "$(...)".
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

# The device program reads commands (plug MODEL[:k=v,...], unplug PID|MODEL,
# list, quit) one a line from standard input and answers each with one line
# ("ok ..." or "error ...") on standard output; device.out in the results
# keeps the answers, device.log its error output. device_start [ARGS...]
# starts it, device COMMAND... sends one command, prints the answer and
# fails unless it is "ok", device_stop ends it.
# shellcheck disable=SC2120  # its arguments are optional
device_start() {
    need_device
    local fifo=$USB_GUEST_SCRATCH/device.in
    USB_GUEST_DEVICE_ANSWERS=$USB_GUEST_OUT/device.out
    mkfifo "$fifo"
    # A second device_start adds to the answers of the first.
    touch "$USB_GUEST_DEVICE_ANSWERS"
    # shellcheck disable=SC2086  # the command is a command line
    $USB_GUEST_DEVICE_CMD "$@" <"$fifo" >>"$USB_GUEST_DEVICE_ANSWERS" 2>>"$USB_GUEST_OUT/device.log" &
    USB_GUEST_DEVICE_PID=$!
    exec 7>"$fifo"
}
device_answers() { wc -l <"$USB_GUEST_DEVICE_ANSWERS"; }
device_answered() { [ "$(device_answers)" -gt "$1" ]; }
device() {
    local before answer
    before=$(device_answers)
    echo "$*" >&7
    wait_for 60 device_answered "$before" || fail "the device program did not answer '$*'"
    answer=$(sed -n "$((before + 1))p" "$USB_GUEST_DEVICE_ANSWERS")
    echo "device: $* -> $answer"
    case "$answer" in
        ok*) ;;
        *) fail "the device program refused '$*': $answer" ;;
    esac
}
device_stop() {
    [ -n "${USB_GUEST_DEVICE_PID:-}" ] || return 0
    echo quit >&7 2>/dev/null || true
    exec 7>&-
    wait "$USB_GUEST_DEVICE_PID" || true
    USB_GUEST_DEVICE_PID=
    rm -f "$USB_GUEST_SCRATCH/device.in"
}

# usb_device VID [PID]: succeeds while a USB device with this vendor (and
# product) id, lower-case hex, is on the bus; for wait_for. Reads with the
# shell's own read: a process per file costs tenths of a second in the guest.
usb_device() {
    local d v p
    for d in /sys/bus/usb/devices/*; do
        [ -r "$d/idVendor" ] || continue
        read -r v <"$d/idVendor" || continue
        [ "$v" = "$1" ] || continue
        if [ -n "${2:-}" ]; then
            read -r p <"$d/idProduct" || continue
            [ "$p" = "$2" ] || continue
        fi
        return 0
    done
    return 1
}
no_usb_device() { ! usb_device "$@"; }

# hidraw_nodes VID [N]: succeeds once at least N (default 1) hidraw nodes of
# this vendor id are in /dev; udevd may still be working on them
# (udevadm settle).
hidraw_nodes() {
    local vid=${1^^} want=${2:-1} n=0 h
    for h in /sys/bus/hid/devices/*:"$vid":*/hidraw/hidraw*; do
        [ -c "/dev/${h##*/}" ] && n=$((n + 1))
    done
    [ "$n" -ge "$want" ]
}
no_hidraw_nodes() { ! hidraw_nodes "$1"; }

# pad_vendor: the vendor id (lower-case hex) the tool's udev rule names.
pad_vendor() {
    # Every line is read: a reader that leaves early (head) kills the writer
    # with SIGPIPE, which pipefail reports.
    local ids
    ids=$("$CVKEYS_CLI" udev-rule | sed -n 's/.*ATTRS{idVendor}=="\([0-9a-f]*\)".*/\1/p')
    echo "${ids%%$'\n'*}"
}

# plugged_pid: the product id (4 lower-case hex digits) of the device the
# last "device plug" plugged.
plugged_pid() {
    local answer pid
    answer=$(tail -n1 "$USB_GUEST_DEVICE_ANSWERS")
    # The guest has no /dev/fd for a process substitution.
    read -r _ _ _ pid _ <<<"$answer"
    printf '%04x\n' "0x$pid"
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
        XDG_CACHE_HOME=$home/.cache XDG_STATE_HOME=$home/.local/state XDG_RUNTIME_DIR='' \
        setpriv --reuid="$name" --regid="$name" --init-groups -- "$@"
}

# plug_and_wait SETUP [NODES]: plugs SETUP and waits until it is on the USB
# bus with NODES (default 2) hidraw nodes of the rule's vendor, and udevd is
# done with them.
plug_and_wait() {
    local vendor pid
    vendor=$(pad_vendor)
    device plug "$1"
    pid=$(plugged_pid)
    wait_for 60 usb_device "$vendor" "$pid" || fail "$1 did not appear on the USB bus"
    wait_for 60 hidraw_nodes "$vendor" "${2:-2}" || fail "$1's hidraw nodes did not appear"
    udevadm settle --timeout=60
}

# state_report NAME [ARGS...]: the listing and the state read back by the
# tool (with ARGS), to NAME.out; NAME.compare without the node paths, the
# only thing allowed to differ between the kernel and in process.
state_report() {
    local name=$1
    shift
    "$CVKEYS_CLI" "$@" --settings :memory: list refresh 'show state' >"$name.out" 2>"$name.err" ||
        { cat "$name.err"; fail "list refresh 'show state' ($name) failed"; }
    grep -vE '^(device )?path: ' "$name.out" >"$name.compare" || true
}
