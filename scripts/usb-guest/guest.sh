#!/bin/bash
# Inside the guest, as its first process, on the host's root (read-only,
# under an overlay whose changes stay in the guest's memory):
# starts udevd with the project's rule, runs each scenario with its output
# and exit status going to the results folder, and switches off.
set -u
results=/run/usb-guest
# shellcheck disable=SC1091  # written by run.sh for each boot
. "$results/plan"

export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export LANG=C.UTF-8 TERM=dumb SYSTEMD_PAGER=cat SYSTEMD_COLORS=0
export USB_GUEST_LIB=$USB_GUEST_SOURCE_DIR/scripts/usb-guest/lib.sh
export CVKEYS_CLI=$USB_GUEST_BUILD_DIR/cvkeys-cli

say() { echo "usb-guest: $*" >/dev/console; }
power_off() {
    sync
    umount "$results" 2>/dev/null
    echo o >/proc/sysrq-trigger
    sleep 5
    # -no-reboot makes QEMU exit on a reset too.
    echo b >/proc/sysrq-trigger
    sleep 60
}
trap power_off EXIT

say "root switched at $(cut -d' ' -f1 /proc/uptime) s"
mkdir -p /dev/pts /dev/shm /run/lock /etc/udev/rules.d
mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm

# Installed the way the manual says, with the overlay taking the write.
rule=/etc/udev/rules.d/70-cvkeys.rules
"$CVKEYS_CLI" udev-rule >/run/cvkeys.rules 2>"$results/udev-rule.err" ||
    say "cvkeys-cli udev-rule failed: $(cat "$results/udev-rule.err")"
cp /run/cvkeys.rules "$rule"
/lib/systemd/systemd-udevd --daemon 2>>"$results/udevd.log" || say "udevd did not start"
say "udevd started at $(cut -d' ' -f1 /proc/uptime) s"
# Only what the scenarios look at: a full coldplug costs seconds under
# emulation, and every device plugged later gets its own events anyway.
udevadm trigger --action=add --subsystem-match=usb --subsystem-match=hid \
    --subsystem-match=hidraw --subsystem-match=usbmisc
udevadm settle --timeout=60 || say "udevadm settle timed out"
say "ready after $(cut -d' ' -f1 /proc/uptime) s"

for i in "${!USB_GUEST_NAMES[@]}"; do
    name=${USB_GUEST_NAMES[$i]}
    file=${USB_GUEST_FILES[$i]}
    dir=$results/scenarios/$name
    mkdir -p "$dir"
    # Each scenario starts in a fresh home and scratch folder.
    scratch=$(mktemp -d "/tmp/$name.XXXXXX")
    mkdir -p "$scratch/home"
    # A scenario may have taken the rule away.
    if ! cmp -s /run/cvkeys.rules "$rule"; then
        cp /run/cvkeys.rules "$rule"
        udevadm control --reload
    fi
    say "scenario $name"
    (
        cd "$scratch" || exit 1
        export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config \
            XDG_DATA_HOME=$scratch/home/.local/share XDG_CACHE_HOME=$scratch/home/.cache \
            XDG_STATE_HOME=$scratch/home/.local/state XDG_RUNTIME_DIR=$scratch/runtime \
            USB_GUEST_OUT=$dir USB_GUEST_SCRATCH=$scratch
        mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"
        exec timeout --kill-after=5 "$USB_GUEST_TIMEOUT" /bin/bash "$file"
    ) </dev/null >"$dir/output" 2>&1 &
    # timeout leads a process group of its own.
    group=$!
    wait "$group"
    status=$?
    # What the scenario left running (a device program) goes with it, and
    # its devices with that.
    kill -KILL -- "-$group" 2>/dev/null
    udevadm settle --timeout=60
    [ "$status" -eq 124 ] && echo "usb-guest: timed out after $USB_GUEST_TIMEOUT s" >>"$dir/output"
    echo "$status" >"$dir/status"
    say "scenario $name: status $status"
done
udevadm control --exit 2>/dev/null
date -u +%FT%TZ >"$results/finished"
