#!/usr/bin/env bash
# Runs scenario scripts inside a QEMU guest with a real kernel (USB core,
# HID, vhci-hcd for devices over USB/IP) and udevd, all in one boot.
#   run.sh [options] SCENARIO...
# SCENARIO is a file, or a name of tests/usb-guest/scenarios/NAME.sh.
#   --build-dir DIR   the build whose programs run (default build/default)
#   --device CMD      the program that presents simulated devices over USB/IP
#                     (default $CVKEYS_USB_GUEST_DEVICE, else BUILD/sim/cvkeys-usbip
#                     if built); scenarios that need one skip without it
#   --out DIR         results and the console log (default BUILD/usb-guest/NAME)
#   --cache DIR       kernel and initramfs cache (default $CVKEYS_USB_GUEST_CACHE,
#                     else ${XDG_CACHE_HOME:-~/.cache}/cvkeys-usb-guest)
#   --console         show the guest's console here as well as in the log
#   --timeout S       time for each scenario inside the guest (default 150)
# CVKEYS_USB_GUEST_QEMU names another QEMU binary.
# Exit status: 0 all passed, 77 nothing could run (the reason is printed) or
# every scenario skipped, 1 a scenario failed or the guest did not finish.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=$source_dir/build/default
device=${CVKEYS_USB_GUEST_DEVICE:-}
device_given=0
out=
cache=()
console=0
scenario_timeout=150
scenarios=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build_dir=$2; shift 2 ;;
        --device) device=$2; device_given=1; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --cache) cache=(--cache "$2"); shift 2 ;;
        --console) console=1; shift ;;
        --timeout) scenario_timeout=$2; shift 2 ;;
        -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
        -*) echo "usb-guest: unknown option: $1" >&2; exit 2 ;;
        *) scenarios+=("$1"); shift ;;
    esac
done
[ "${#scenarios[@]}" -gt 0 ] || { echo "usb-guest: no scenario given" >&2; exit 2; }

skip() { echo "usb-guest: SKIP: $*"; exit 77; }

# Resolve the scenarios before anything slow.
files=()
names=()
for s in "${scenarios[@]}"; do
    if [ -f "$s" ]; then
        f=$s
    else
        f=$source_dir/tests/usb-guest/scenarios/$s.sh
    fi
    [ -f "$f" ] || { echo "usb-guest: no scenario $s" >&2; exit 2; }
    files+=("$(cd "$(dirname "$f")" && pwd)/$(basename "$f")")
    n=$(basename "$f" .sh)
    for seen in "${names[@]}"; do
        [ "$seen" != "$n" ] || { echo "usb-guest: $n given twice" >&2; exit 2; }
    done
    names+=("$n")
done
build_dir=$(cd "$build_dir" && pwd)
if [ -z "$device" ] && [ "$device_given" -eq 0 ] && [ -x "$build_dir/sim/cvkeys-usbip" ]; then
    device=$build_dir/sim/cvkeys-usbip
fi
[ -x "$build_dir/cvkeys-cli" ] || { echo "usb-guest: no $build_dir/cvkeys-cli (build first)" >&2; exit 2; }

qemu_bin=${CVKEYS_USB_GUEST_QEMU:-qemu-system-x86_64}
command -v "$qemu_bin" >/dev/null 2>&1 || skip "$qemu_bin not found (package qemu-system-x86)"
[ -x /lib/systemd/systemd-udevd ] || skip "/lib/systemd/systemd-udevd not found (package udev)"

set +e
image=$(bash "$here/build-image.sh" "${cache[@]}")
status=$?
set -e
[ "$status" -eq 77 ] && skip "$image"
[ "$status" -eq 0 ] || { echo "usb-guest: building the guest image failed" >&2; exit 1; }

[ -n "$out" ] || out=$build_dir/usb-guest/$(IFS=+; echo "${names[*]}")
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Only what an earlier run left: --out may name a folder with more in it.
rm -rf "$out/scenarios" "$out"/{console.log,plan,boot.sh,finished,udevd.log,udev-rule.err}
log=$out/console.log

# What the guest runs once it has switched to the host's root.
{
    printf 'export USB_GUEST_SOURCE_DIR=%q\n' "$source_dir"
    printf 'export USB_GUEST_BUILD_DIR=%q\n' "$build_dir"
    printf 'export USB_GUEST_DEVICE_CMD=%q\n' "$device"
    printf 'export USB_GUEST_TIMEOUT=%q\n' "$scenario_timeout"
    printf 'USB_GUEST_NAMES=(%s)\n' "$(printf '%q ' "${names[@]}")"
    printf 'USB_GUEST_FILES=(%s)\n' "$(printf '%q ' "${files[@]}")"
} >"$out/plan"
printf '#!/bin/sh\nexec /bin/bash %q\n' "$here/guest.sh" >"$out/boot.sh"

# QEMU's option syntax doubles commas in values.
qlog=${log//,/,,}
qout=${out//,/,,}
if [ "$console" -eq 1 ]; then
    chardev=(-chardev "stdio,id=con,signal=off,logfile=$qlog")
else
    chardev=(-chardev "file,id=con,path=$qlog")
fi
# Boot and the udev start take well under a minute even on a loaded machine.
limit=$((90 + ${#files[@]} * (scenario_timeout + 15)))
echo "usb-guest: booting $(cat "$image/kernel-version") for ${names[*]} (console: $log)"
start=$(date +%s)
set +e
timeout --kill-after=10 "$limit" "$qemu_bin" \
    -accel tcg -M pc -cpu max -smp 2 -m 768 \
    -nodefaults -no-user-config -nographic -no-reboot \
    "${chardev[@]}" -serial chardev:con -monitor none \
    -kernel "$image/vmlinux" -initrd "$image/initramfs.cpio" \
    -append "console=ttyS0 loglevel=4 panic=-1 mitigations=off" \
    -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
    -virtfs "local,path=$qout,mount_tag=results,security_model=none" \
    </dev/null &
qemu=$!
# Interrupted (Ctrl-C, a test driver's time limit): the guest goes too.
interrupted=0
trap 'interrupted=1; kill -TERM "$qemu" 2>/dev/null' INT TERM
wait "$qemu"
qemu_status=$?
if [ "$interrupted" -eq 1 ]; then
    wait "$qemu"
    echo "usb-guest: interrupted"
    exit 1
fi
trap - INT TERM
set -e
echo "usb-guest: guest ran $(($(date +%s) - start)) s"
[ "$qemu_status" -eq 124 ] && echo "usb-guest: the guest did not finish within $limit s"

failed=0
passed=0
skipped=0
for n in "${names[@]}"; do
    d=$out/scenarios/$n
    s=$(cat "$d/status" 2>/dev/null || echo none)
    case "$s" in
        0) passed=$((passed + 1)); echo "usb-guest: PASS $n" ;;
        77) skipped=$((skipped + 1)); echo "usb-guest: SKIP $n: $(tail -n1 "$d/output" 2>/dev/null)" ;;
        *)
            failed=$((failed + 1))
            echo "usb-guest: FAIL $n (status $s); its output ($d/output):"
            sed 's/^/    /' "$d/output" 2>/dev/null | tail -n 60 || true
            ;;
    esac
done
if [ "$failed" -gt 0 ] || [ ! -f "$out/finished" ]; then
    echo "usb-guest: the end of the guest's console ($log):"
    # The firmware clears the screen with escape sequences first.
    tail -n 40 "$log" | tr -d '\r' | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\x1bc//g; s/^/    /'
    exit 1
fi
[ "$passed" -eq 0 ] && [ "$skipped" -gt 0 ] && exit 77
exit 0
