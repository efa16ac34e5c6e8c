#!/usr/bin/env bash
# A pad that drops off the bus in the middle of apply: the tool does not
# claim the configuration was written.
# shellcheck source-path=SCRIPTDIR source=../../../scripts/usb-guest/lib.sh
. "$USB_GUEST_LIB"
need_device
vendor=$(pad_vendor)
[ -n "$vendor" ] || fail "no vendor id in the rule"

# After 100 reports: refresh has read the block, apply is writing it.
setup=dorrin:unplug-after=100
status=0
"$CVKEYS_CLI" --simulate "$setup" --settings sim.ini refresh apply >sim.out 2>&1 || status=$?
[ "$status" -ne 0 ] || { cat sim.out; fail "the setup does not break apply in process either"; }

device_start
trap device_stop EXIT
device plug "$setup"
pid=$(plugged_pid)
wait_for 60 hidraw_nodes "$vendor" 2 || fail "the hidraw nodes did not appear"
udevadm settle --timeout=60
status=0
"$CVKEYS_CLI" --settings usb.ini refresh apply >usb.out 2>&1 || status=$?
cat usb.out
echo "exit status $status"
[ "$status" -ne 0 ] || fail "apply claimed success on a pad that left"
expect_not_in usb.out "written and verified"
expect_in usb.out "apply: not written"
wait_for 60 no_usb_device "$vendor" "$pid" || fail "the pad stayed on the USB bus"
