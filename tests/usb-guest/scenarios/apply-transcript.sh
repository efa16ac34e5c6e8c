#!/usr/bin/env bash
# refresh and apply through the kernel send the device the same reports in
# the same order as in process, for a register-family pad (feature reports
# and indexed strings) and a command-family pad (output and input reports).
# shellcheck source-path=SCRIPTDIR source=../../../scripts/usb-guest/lib.sh
. "$USB_GUEST_LIB"
need_device
vendor=$(pad_vendor)
[ -n "$vendor" ] || fail "no vendor id in the rule"

# The exchanges without their times. Opens and closes are left out: the
# device program infers them from the kernel's polling of the IN endpoint,
# and the kernel drops a poll it has not yet sent when a node closes and
# opens again at once, so the device sees no close then.
untimed() { sed -E '/ (open|close)$/d; s/^ *[0-9]+ //' "$1"; }

for model in essom dorrin; do
    note "$model"
    "$CVKEYS_CLI" --simulate "$model" --settings "sim-$model.ini" --trace "sim-$model.trace" refresh apply \
        >"sim-$model.out" 2>&1 || { cat "sim-$model.out"; fail "refresh apply in process ($model) failed"; }
    expect_in "sim-$model.out" "apply: written and verified"

    device_start --trace "$PWD/usb-$model.trace"
    plug_and_wait "$model"
    # Only what the tool exchanges, not what the kernel did while binding.
    before=$(wc -l <"usb-$model.trace")
    "$CVKEYS_CLI" --settings "usb-$model.ini" refresh apply >"usb-$model.out" 2>&1 ||
        { cat "usb-$model.out"; fail "refresh apply through the kernel ($model) failed"; }
    cat "usb-$model.out"
    expect_in "usb-$model.out" "apply: written and verified"
    device_stop

    untimed "sim-$model.trace" >"sim-$model.exchanges"
    tail -n "+$((before + 1))" "usb-$model.trace" >"usb-$model.tool.trace"
    untimed "usb-$model.tool.trace" >"usb-$model.exchanges"
    echo "$(wc -l <"usb-$model.exchanges") exchanges"
    cp "sim-$model.trace" "usb-$model.trace" "$USB_GUEST_OUT/"
    diff -u "sim-$model.exchanges" "usb-$model.exchanges" || fail "$model's exchanges through the kernel differ from those in process"
done
