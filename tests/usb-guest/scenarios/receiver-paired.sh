#!/usr/bin/env bash
# The wireless receiver with its pad paired: the tool shows the pad, the
# receiver attached with its id, and the pad's serial from the same id, as
# for the two simulated in process.
# shellcheck source-path=SCRIPTDIR source=../../../scripts/usb-guest/lib.sh
. "$USB_GUEST_LIB"
need_device
vendor=$(pad_vendor)
[ -n "$vendor" ] || fail "no vendor id in the rule"

state_report sim --simulate receiver:id=4A3B2C1D --simulate dorrin-receiver:id=4A3B2C1D
device_start
trap device_stop EXIT
device plug receiver:id=4A3B2C1D
device plug dorrin-receiver:id=4A3B2C1D
# The receiver's three interfaces and the pad's two.
wait_for 60 hidraw_nodes "$vendor" 5 || fail "the hidraw nodes did not appear"
udevadm settle --timeout=60
state_report usb
cat usb.out
expect_in usb.out "devices: 1"
expect_in usb.out "model: 7"
expect_in usb.out "receiver: attached, id 4a:3b:2c:1d"
expect_in usb.out "serial: S/N: 4a:3b:2c:1d"
diff -u sim.compare usb.compare || fail "the receiver and its pad through the kernel differ from the two in process"
