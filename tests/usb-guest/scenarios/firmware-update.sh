#!/usr/bin/env bash
# A firmware update through libusb and the kernel: with the pad still in
# application mode the tool finds no bootloader; the pad leaves, its
# bootloader arrives, the tool erases, programs, verifies and starts the
# image, and the bootloader leaves for the application.
# shellcheck source-path=SCRIPTDIR source=../../../scripts/usb-guest/lib.sh
. "$USB_GUEST_LIB"
need_device
vendor=$(pad_vendor)
[ -n "$vendor" ] || fail "no vendor id in the rule"
image=$USB_GUEST_SOURCE_DIR/tests/fixtures/firmware/pattern-12k.hex

device_start --trace "$PWD/usb.trace"
trap device_stop EXIT
device plug dorrin
wait_for 60 hidraw_nodes "$vendor" 2 || fail "the pad's hidraw nodes did not appear"
udevadm settle --timeout=60
status=0
"$CVKEYS_CLI" --settings :memory: firmware-update "$image" >early.out 2>&1 || status=$?
[ "$status" -ne 0 ] || { cat early.out; fail "firmware-update succeeded without a bootloader"; }
expect_in early.out "No device in bootloader mode (USB 03EB:2FFA) was found."
# Put into bootloader mode, the pad leaves and the bootloader comes.
device unplug dorrin
wait_for 60 no_usb_device "$vendor" 0008 || fail "the pad stayed on the USB bus"
device plug bootloader
wait_for 60 usb_device 03eb 2ffa || fail "the bootloader did not appear"
udevadm settle --timeout=60

status=0
"$CVKEYS_CLI" --settings :memory: firmware-update "$image" >update.out 2>&1 || status=$?
cat update.out
cp usb.trace "$USB_GUEST_OUT/"
[ "$status" -eq 0 ] || fail "firmware-update ended with status $status"
for step in "Erasing FLASH" "Programming FLASH" "Verifying FLASH" "Switching to appli mode"; do
    grep -A1 -F "$step" update.out | grep -qx PASS || fail "no PASS after '$step'"
done
expect_not_in update.out FAIL
wait_for 60 no_usb_device 03eb 2ffa || fail "the bootloader stayed on the USB bus after the start"
grep -q ' 2FFA dnload 01 00 ' usb.trace || fail "no program block in the transcript"
