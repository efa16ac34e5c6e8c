#!/usr/bin/env bash
# The tool's udev rule, as udevd applies it to the kernel's own devices:
# the pad's hidraw nodes and USB device, and the firmware-update
# bootloader's USB device, get the uaccess tag (which gives the logged-in
# user access); an unrelated device does not.
# shellcheck source-path=SCRIPTDIR source=../../../scripts/usb-guest/lib.sh
. "$USB_GUEST_LIB"
need_device

vendor=$(pad_vendor)
[ -n "$vendor" ] || fail "no vendor id in the rule"

# tagged PATH: udevd's database has the uaccess tag for the device.
tagged() {
    udevadm info --query=property "$1" | grep -qE '^(CURRENT_)?TAGS=.*:uaccess:'
}
usb_path() {
    local d
    for d in /sys/bus/usb/devices/*; do
        [ "$(cat "$d/idVendor" 2>/dev/null):$(cat "$d/idProduct" 2>/dev/null)" = "$1" ] && echo "$d" && return 0
    done
    return 1
}

pad_nodes() {
    local h
    for h in /sys/class/hidraw/*; do
        case "$(basename "$(readlink -f "$h/device")")" in
            *":${vendor^^}:"*) echo "/dev/$(basename "$h")" ;;
        esac
    done
}

# First without the rule: the tag must come from it, not from the system's.
mv /etc/udev/rules.d/70-cvkeys.rules rule.saved
udevadm control --reload
device_start
trap device_stop EXIT
device plug dorrin
wait_for 60 hidraw_nodes "$vendor" 2 || fail "the pad's hidraw nodes did not appear"
udevadm settle --timeout=60
note "without the rule"
for node in $(pad_nodes); do
    tagged "$node" && fail "$node is tagged without the rule"
    echo "$node: no uaccess"
done

mv rule.saved /etc/udev/rules.d/70-cvkeys.rules
udevadm control --reload
udevadm trigger --action=change --subsystem-match=usb --subsystem-match=hidraw
udevadm settle --timeout=60
note "the pad's hidraw nodes"
for node in $(pad_nodes); do
    tagged "$node" || { udevadm info "$node"; fail "$node is not tagged"; }
    echo "$node: uaccess"
done

note "the pad's USB device"
pad=$(usb_path "$vendor:0008") || fail "no USB device $vendor:0008"
tagged "$pad" || { udevadm info "$pad"; fail "$pad is not tagged"; }
echo "$pad: uaccess"

note "a root hub is left alone"
tagged /sys/bus/usb/devices/usb1 && fail "the root hub got the tag"

note "the bootloader's USB device"
device plug bootloader
wait_for 60 usb_device 03eb 2ffa || fail "the bootloader did not appear"
udevadm settle --timeout=60
boot=$(usb_path 03eb:2ffa) || fail "no USB device 03eb:2ffa"
tagged "$boot" || { udevadm info "$boot"; fail "$boot is not tagged"; }
echo "$boot: uaccess"
