#!/usr/bin/env bash
# deploy sets up one pad after the other as they are plugged and unplugged,
# seen through udev's events: each pad gets its line and the summary counts
# both.
# shellcheck source-path=SCRIPTDIR source=../../../scripts/usb-guest/lib.sh
. "$USB_GUEST_LIB"
need_device
vendor=$(pad_vendor)
[ -n "$vendor" ] || fail "no vendor id in the rule"

{
    printf 'cvkeys-profiles 1\nlist F\nprofile Office\n'
    echo "config 07 04 FF 00 08 F9 10 20 FF 02 00 00 00 00 00 00"
    echo "config 00 01 01 06 08 71 FF FF D2 00 00 00 00 00 00 00"
    echo "config 00 06 00 06 00 00 00 19 00 19 00 00 00 00 00 00"
    echo "config 00 01 00 00 01 00 00 01 00 01 00 00 00 00 00 00"
    for _ in 1 2 3 4; do echo "config 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"; done
    echo end
} >office.cvkp
"$CVKEYS_CLI" --settings deploy.ini import-profiles office.cvkp >import.out 2>&1 || { cat import.out; fail "import-profiles failed"; }

device_start --trace "$PWD/device.trace"
trap 'kill "$deploy" 2>/dev/null || true; device_stop; cp device.trace deploy.err "$USB_GUEST_OUT/"' EXIT
"$CVKEYS_CLI" --settings deploy.ini --count 2 --log deploy.csv deploy Office >deploy.out 2>deploy.err &
deploy=$!
lines() { [ "$(grep -c 'written and verified' deploy.out)" -ge "$1" ]; }

# pad MODEL ID N: the N-th pad comes, is set up, and goes.
pad() {
    device plug "$1:id=$2"
    local pid
    pid=$(plugged_pid)
    wait_for 90 lines "$3" || { cat deploy.out deploy.err; fail "no line for pad $3 ($1)"; }
    device unplug "$1"
    wait_for 60 no_usb_device "$vendor" "$pid" || fail "$1 stayed on the USB bus"
}
pad dorrin 01020304 1
pad cindel 0A0B0C0D 2
deploy_ended() { ! kill -0 "$deploy" 2>/dev/null; }
wait_for 60 deploy_ended || { cat deploy.out deploy.err; fail "deploy did not end after 2 pads"; }
status=0
wait "$deploy" || status=$?
cat deploy.out
[ "$status" -eq 0 ] || { cat deploy.err; fail "deploy ended with status $status"; }
expect_in deploy.out "Corvane Dorrin  0x1205  01:02:03:04  written and verified"
expect_in deploy.out "Corvane Cindel  0x1205  0a:0b:0c:0d  written and verified"
expect_in deploy.out "deploy: 2 set up, 0 refused, 0 failed"
[ "$(grep -c . deploy.csv)" -ge 2 ] || { cat deploy.csv; fail "the log does not have a line per pad"; }
