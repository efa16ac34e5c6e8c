#!/usr/bin/env bash
# The udev monitor, on its own, hears a pad's hidraw nodes come and go:
# every program also scans the nodes once a second, which would hide a
# monitor that hears nothing.
# shellcheck source-path=SCRIPTDIR source=../../../scripts/usb-guest/lib.sh
. "$USB_GUEST_LIB"
need_device
probe=$USB_GUEST_BUILD_DIR/tests/usb-guest/cvkeys-hotplug-probe
[ -x "$probe" ] || skip "no $probe in the build"
vendor=$(pad_vendor)
[ -n "$vendor" ] || fail "no vendor id in the rule"

count() { grep -c "^$1\$" events || true; }
ready() { [ "$(count ready)" -ge 1 ]; }
heard() { [ "$(count "$1")" -ge "$2" ]; }

# The pad has two hidraw nodes: two arrivals, two removals.
"$probe" 4 >events 2>probe.err &
probe_pid=$!
trap 'kill "$probe_pid" 2>/dev/null || true; device_stop; cp events probe.err "$USB_GUEST_OUT/" 2>/dev/null || true' EXIT
wait_for 30 ready || { cat probe.err; fail "the udev monitor did not start"; }

device_start
device plug cindel
wait_for 60 heard arrival 2 || { cat events probe.err; fail "the monitor did not hear the pad arrive"; }
expect_not_in events removal
device unplug cindel
wait_for 60 heard removal 2 || { cat events probe.err; fail "the monitor did not hear the pad leave"; }
wait "$probe_pid" || fail "the probe ended with an error"
cat events
