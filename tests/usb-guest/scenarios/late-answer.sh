#!/usr/bin/env bash
# An answer that comes after its read gave up, queued by the kernel, is not
# taken for the answer to a later request: the reads do not fall one behind
# (which would cost a dozen requests more than in process, where that answer
# is simply lost), and the block read and written is the same.
# shellcheck source-path=SCRIPTDIR source=../../../scripts/usb-guest/lib.sh
. "$USB_GUEST_LIB"
need_device
vendor=$(pad_vendor)
[ -n "$vendor" ] || fail "no vendor id in the rule"

# Report 3 is a read of the block: its answer comes late.
setup=dorrin:late-answer=3
requests() { grep -c ' out ' "$1"; }

"$CVKEYS_CLI" --simulate "$setup" --settings sim.ini --trace sim.trace refresh apply 'show state' \
    >sim.out 2>&1 || { cat sim.out; fail "refresh apply in process failed"; }
expect_in sim.out "apply: written and verified"
expect_in sim.trace " no-answer"

device_start --trace "$PWD/usb.trace"
plug_and_wait "$setup"
before=$(wc -l <usb.trace)
"$CVKEYS_CLI" --settings usb.ini refresh apply 'show state' >usb.out 2>&1 ||
    { cat usb.out; fail "refresh apply through the kernel failed"; }
device_stop
tail -n "+$((before + 1))" usb.trace >usb.tool.trace
cp sim.trace usb.tool.trace "$USB_GUEST_OUT/"

expect_in usb.out "apply: written and verified"
expect_in usb.tool.trace " late "
sim_requests=$(requests sim.trace)
usb_requests=$(requests usb.tool.trace)
echo "requests: $sim_requests in process, $usb_requests through the kernel"
# Taken for the next answer, the late one would put every later read one
# behind until the node closes: a dozen requests more. Dropped, it costs at
# most one, and a busy machine's slow round trip may cost one or two more.
[ "$usb_requests" -le "$((sim_requests + 3))" ] ||
    fail "the late answer put the reads out of step: $usb_requests requests, $sim_requests in process"
# The state shown after the write, but for the node paths.
for run in sim usb; do grep -vE '^(device )?path: ' "$run.out" >"$run.compare" || true; done
diff -u sim.compare usb.compare || fail "the state through the kernel differs from the one in process"
