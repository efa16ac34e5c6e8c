#!/usr/bin/env bash
# The window, offscreen, through the kernel: started with a profile it reads
# the pad and writes the profile; a later start hands it another profile
# request, which the running window writes and answers; it leaves on
# SIGTERM. The pad's reports show both writes.
# shellcheck source-path=SCRIPTDIR source=../../../scripts/usb-guest/lib.sh
. "$USB_GUEST_LIB"
need_device
window=$USB_GUEST_BUILD_DIR/cvkeys
[ -x "$window" ] || skip "the build has no window program"
vendor=$(pad_vendor)
[ -n "$vendor" ] || fail "no vendor id in the rule"
export QT_QPA_PLATFORM=offscreen
# A stored language keeps the first start from asking for one.
printf '[General]\nLangauge=EN\n' >window.ini

device_start --trace "$PWD/device.trace"
trap 'kill "$first" 2>/dev/null || true; device_stop; cp device.trace first.out first.err "$USB_GUEST_OUT/" 2>/dev/null || true' EXIT
plug_and_wait dorrin

"$window" --settings window.ini --profile Desktop >first.out 2>first.err &
first=$!
written() { grep -qF 'profile "Desktop" written to the pad and verified' first.out; }
wait_for 120 written || { cat first.out first.err; fail "the first start did not write the profile"; }
kill -0 "$first" 2>/dev/null || { cat first.err; fail "the window did not stay"; }
block_writes() { grep -c ' out 82 0E 1C 39 ' device.trace || true; }
before=$(block_writes)
[ "$before" -gt 0 ] || { cat device.trace; fail "the pad saw no block write"; }

"$window" --settings window.ini --profile Desktop >later.out 2>later.err ||
    { cat later.out later.err first.err; fail "the running window did not write the profile handed to it"; }
expect_in later.out 'profile "Desktop" written to the pad and verified'

kill -TERM "$first"
gone() { ! kill -0 "$first" 2>/dev/null; }
wait_for 30 gone || fail "the window ignored SIGTERM"
[ "$(block_writes)" -gt "$before" ] || { cat device.trace; fail "the handed-over profile did not reach the pad"; }
