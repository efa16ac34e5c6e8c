#!/usr/bin/env bash
# Every model as a whole USB device: the unchanged tool finds it through
# hidapi over hidraw (and libusb for the indexed strings) and prints what it
# prints for the same model simulated in process, but for the node paths;
# unplugged, it is gone (the next model's listing has that one alone).
# shellcheck source-path=SCRIPTDIR source=../../../scripts/usb-guest/lib.sh
. "$USB_GUEST_LIB"
need_device
vendor=$(pad_vendor)
[ -n "$vendor" ] || fail "no vendor id in the rule"

device_start
trap device_stop EXIT
# model:collections (one interface, and so one hidraw node, each)
for entry in receiver:3 arvel-old:1 arvel:2 essom:2 dorrin-receiver:2 dorrin:2 cindel:2 brill:2 arvel2:2; do
    model=${entry%%:*}
    note "$model"
    state_report "sim-$model" --simulate "$model"
    plug_and_wait "$model" "${entry##*:}"
    pid=$(plugged_pid)
    state_report "usb-$model"
    cat "usb-$model.out"
    diff -u "sim-$model.compare" "usb-$model.compare" || fail "$model through the kernel differs from $model in process"
    if [ "$model" != receiver ]; then
        expect_in "usb-$model.out" "path: /dev/hidraw"
    fi
    device unplug "$model"
    wait_for 60 no_usb_device "$vendor" "$pid" || fail "$model stayed on the USB bus"
    wait_for 60 no_hidraw_nodes "$vendor" || fail "$model's hidraw nodes stayed"
done
udevadm settle --timeout=60
"$CVKEYS_CLI" --settings :memory: list >gone.out 2>&1 || { cat gone.out; fail "list after the last unplug failed"; }
expect_in gone.out "devices: 0"
expect_in gone.out "receiver: none"
