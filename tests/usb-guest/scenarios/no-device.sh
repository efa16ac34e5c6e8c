#!/usr/bin/env bash
# The rig itself, without a device: the kernel's USB/IP host side is there,
# udevd runs with the project's rule and sends events, and the tool finds
# no device.
# shellcheck source-path=SCRIPTDIR source=../../../scripts/usb-guest/lib.sh
. "$USB_GUEST_LIB"

note "kernel $(uname -r)"
[ -d /sys/module/vhci_hcd ] || fail "vhci_hcd is not loaded"
[ -w /sys/devices/platform/vhci_hcd.0/attach ] || fail "no vhci attach file"
[ -d /sys/bus/hid/drivers/hid-generic ] || fail "hid-generic is not loaded"
[ -d /sys/bus/usb/drivers/usbhid ] || fail "usbhid is not loaded"

note "udevd"
udevadm control --ping || fail "udevd does not answer"
"$CVKEYS_CLI" udev-rule >expected.rules
cmp expected.rules /etc/udev/rules.d/70-cvkeys.rules || fail "the installed rule is not the tool's"
grep -q 'TAG+="uaccess"' /etc/udev/rules.d/70-cvkeys.rules || fail "the rule tags nothing"

# A libudev monitor gets nothing without udevd: see that events arrive.
udevadm monitor --udev --subsystem-match=platform >monitor.txt 2>&1 &
monitor=$!
wait_for 30 grep -q 'UDEV' monitor.txt || fail "udevadm monitor did not start"
udevadm trigger --action=change /sys/devices/platform/vhci_hcd.0
wait_for 30 grep -q 'change.*vhci_hcd.0' monitor.txt || { cat monitor.txt; fail "no change event"; }
kill "$monitor"

note "cvkeys-cli list"
"$CVKEYS_CLI" list >list.txt 2>&1 || { cat list.txt; fail "list failed"; }
cat list.txt
expect_in list.txt "devices: 0"
expect_in list.txt "receiver: none"
expect_not_in list.txt "permission denied"
