#!/usr/bin/env bash
# A user who may not open the pad (no rule gives access) is told how to
# install the rule, by the tool's listing.
# shellcheck source-path=SCRIPTDIR source=../../../scripts/usb-guest/lib.sh
. "$USB_GUEST_LIB"

add_user padless
note "cvkeys-cli list as padless, nothing attached"
as_user padless "$CVKEYS_CLI" list >list-user.txt 2>&1 || { cat list-user.txt; fail "list as padless failed"; }
cat list-user.txt
expect_in list-user.txt "devices: 0"
expect_not_in list-user.txt "permission denied"

need_device
vendor=$(pad_vendor)
[ -n "$vendor" ] || fail "no vendor id in the rule"
# Without the rule nothing but root may open the pad's nodes.
rm /etc/udev/rules.d/70-cvkeys.rules
udevadm control --reload

device_start
trap device_stop EXIT
device plug dorrin
wait_for 60 usb_device "$vendor" || fail "the pad did not appear on the USB bus"
# The pad's mouse and its command interface.
wait_for 60 hidraw_nodes "$vendor" 2 || fail "the pad's hidraw nodes did not appear"
udevadm settle --timeout=60
ls -l /dev/hidraw*

note "cvkeys-cli list as root"
"$CVKEYS_CLI" list >list-root.txt 2>&1 || { cat list-root.txt; fail "list as root failed"; }
cat list-root.txt
expect_in list-root.txt "devices: 1"

note "cvkeys-cli list as padless"
as_user padless "$CVKEYS_CLI" list >list-user.txt 2>&1 || { cat list-user.txt; fail "list as padless failed"; }
cat list-user.txt
expect_in list-user.txt "permission denied: /dev/hidraw"
expect_in list-user.txt "A Corvane device is attached but this user may not open it. Install the udev rule:"
expect_in list-user.txt "cvkeys-cli udev-rule | sudo tee /etc/udev/rules.d/70-cvkeys.rules"
