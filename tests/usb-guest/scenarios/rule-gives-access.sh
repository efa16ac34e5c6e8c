#!/usr/bin/env bash
# With the tool's rule, the user of the active seat may open the pad: udevd
# gives the user access to the tagged nodes (the uaccess builtin, with the
# seat's state as logind keeps it in /run/systemd/seats), so the tool run
# as that user finds the pad and writes it.
# shellcheck source-path=SCRIPTDIR source=../../../scripts/usb-guest/lib.sh
. "$USB_GUEST_LIB"
need_device
add_user seated
# The seat's state file as logind writes it: the builtin asks it who is active.
mkdir -p /run/systemd/seats
printf 'ACTIVE=c1\nACTIVE_UID=%s\n' "$(id -u seated)" >/run/systemd/seats/seat0
trap 'rm -rf /run/systemd/seats; device_stop' EXIT

device_start
plug_and_wait dorrin
ls -l /dev/hidraw*
getfacl -p /dev/hidraw* 2>/dev/null || true

note "cvkeys-cli as seated"
as_user seated "$CVKEYS_CLI" --settings :memory: list refresh apply >user.txt 2>&1 ||
    { cat user.txt; fail "the seat's user could not use the pad"; }
cat user.txt
expect_in user.txt "devices: 1"
expect_not_in user.txt "permission denied"
expect_in user.txt "apply: written and verified"
