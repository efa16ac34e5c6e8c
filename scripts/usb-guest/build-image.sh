#!/usr/bin/env bash
# Builds the guest's kernel and initramfs into a cache folder and prints that
# folder. The kernel is Debian's (the one linux-image-amd64 depends on),
# fetched with apt-get download and unpacked without installing it.
#   build-image.sh [--cache DIR]
# The folder is named by a hash of this script, the init script and the
# kernel package's version, so a change to any of them builds afresh.
# Exit status 77: the tools or the kernel package cannot be had (the reason
# is printed instead of the folder); 1: something else failed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache_root=${CVKEYS_USB_GUEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/cvkeys-usb-guest}
while [ $# -gt 0 ]; do
    case "$1" in
        --cache) cache_root=$2; shift 2 ;;
        -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
        *) echo "build-image: unknown option: $1" >&2; exit 2 ;;
    esac
done

# The reason goes where the folder would have: the caller shows it.
skip() { echo "$*"; exit 77; }
die() { echo "build-image: $*" >&2; exit 1; }

# What the initramfs loads, in this order; modprobe adds what they need.
modules=(usbcore usb-common hid hid-generic usbhid uhid usbip-core vhci-hcd
    virtio_pci 9pnet_virtio 9p overlay)

for tool in apt-get apt-cache dpkg-deb depmod modprobe xz flock; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool not found (packages apt, dpkg, kmod, xz-utils, util-linux)"
done
busybox=$(command -v busybox || true)
[ -n "$busybox" ] || skip "busybox not found (package busybox-static)"
# The initramfs has no C library: only the static build will do.
if LC_ALL=C ldd "$busybox" >/dev/null 2>&1; then
    skip "$busybox is dynamically linked (package busybox-static)"
fi

if [ -n "${CVKEYS_USB_GUEST_KERNEL_DEB:-}" ]; then
    # A kernel package at hand, for a machine without package lists.
    [ -f "$CVKEYS_USB_GUEST_KERNEL_DEB" ] || die "no such file: $CVKEYS_USB_GUEST_KERNEL_DEB"
    package=$(dpkg-deb -f "$CVKEYS_USB_GUEST_KERNEL_DEB" Package)
    version=$(dpkg-deb -f "$CVKEYS_USB_GUEST_KERNEL_DEB" Version)
else
    # The meta package pins its kernel: "Depends: linux-image-6.1.0-NN-amd64 (= V)".
    depends=$(LC_ALL=C apt-cache show --no-all-versions linux-image-amd64 2>/dev/null |
        sed -n 's/^Depends: .*\(linux-image-[0-9][^ ,]*\) (= \([^)]*\)).*/\1 \2/p' | head -n1 || true)
    [ -n "$depends" ] || skip "apt knows no linux-image-amd64 (apt-get update first?)"
    read -r package version <<<"$depends"
fi

key=$(cat "$0" "$here/init" - <<<"$package $version" | sha256sum | cut -c1-16)
image="$cache_root/$key"
if [ -f "$image/ready" ]; then
    touch "$image/ready"
    echo "$image"
    exit 0
fi

mkdir -p "$cache_root"
# Tests of several groups may start at once: one builds, the others wait.
exec 9>"$cache_root/.lock"
flock 9
if [ -f "$image/ready" ]; then
    echo "$image"
    exit 0
fi
# Images unused for two weeks go (each is about 70 MB).
find "$cache_root" -mindepth 2 -maxdepth 2 -name ready -mtime +14 -printf '%h\n' 2>/dev/null |
    while read -r old; do rm -rf "$old"; done

work=$(mktemp -d "$cache_root/.build.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "build-image: kernel $package $version" >&2

if [ -n "${CVKEYS_USB_GUEST_KERNEL_DEB:-}" ]; then
    deb=$CVKEYS_USB_GUEST_KERNEL_DEB
else
    # apt's download user may not enter the cache folder: fetch in /tmp.
    fetch=$(mktemp -d)
    chmod 0777 "$fetch"
    if ! (cd "$fetch" && apt-get download -q "$package=$version" >&2); then
        rm -rf "$fetch"
        skip "apt-get download $package=$version failed (offline?)"
    fi
    mv "$fetch"/*.deb "$work/"
    rm -rf "$fetch"
    deb=$(echo "$work"/*.deb)
fi
# Only the kernel image and the module tree are needed.
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" --wildcards './boot/vmlinuz-*' './lib/modules/*'
rm -f "$work"/*.deb
kver=$(basename "$(echo "$work"/lib/modules/*)")
[ -f "$work/boot/vmlinuz-$kver" ] || die "the package has no /boot/vmlinuz-$kver"

# The uncompressed kernel boots through QEMU's PVH entry, which under TCG is
# seconds faster than running the compressed image's own decompressor. Find
# each compressor's magic in the image and keep the first stream that
# decompresses to an ELF file.
is_elf() { [ "$(head -c4 "$1" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; }
extract_vmlinux() {
    local img=$1 dst=$2 magic decompress offsets pos
    while read -r magic decompress; do
        command -v "${decompress%% *}" >/dev/null 2>&1 || continue
        offsets=$(LC_ALL=C grep -obUaP "$magic" "$img" | cut -d: -f1) || continue
        for pos in $offsets; do
            tail -c +$((pos + 1)) "$img" | $decompress >"$dst" 2>/dev/null || true
            if is_elf "$dst"; then return 0; fi
        done
    done <<'EOF'
\x1f\x8b\x08 gzip -dc
\xfd7zXZ\x00 xz -dc
BZh bzip2 -dc
\x5d\x00\x00\x00 xz -dc --format=lzma
\x28\xb5\x2f\xfd zstd -dc
\x02\x21\x4c\x18 lz4 -dc
\x89\x4c\x5a lzop -dc
EOF
    return 1
}
extract_vmlinux "$work/boot/vmlinuz-$kver" "$work/vmlinux" ||
    die "found no compressed ELF kernel in vmlinuz-$kver"

depmod -b "$work" "$kver"
root="$work/initramfs"
mkdir -p "$root"/{bin,sbin,usr/bin,usr/sbin,dev,proc,sys,newroot,lib/modules}
cp "$busybox" "$root/bin/busybox"
cp "$here/init" "$root/init"
chmod 0755 "$root/init" "$root/bin/busybox"
# modprobe lists each module after what it needs; the first mention counts.
declare -A seen=()
: >"$root/modules.order"
for m in "${modules[@]}"; do
    while read -r verb path _; do
        [ "$verb" = insmod ] || continue
        rel=${path#"$work/lib/modules/$kver/"}
        [ -n "${seen[$rel]:-}" ] && continue
        seen[$rel]=1
        mkdir -p "$root/lib/modules/$(dirname "$rel")"
        cp "$path" "$root/lib/modules/$rel"
        echo "$rel" >>"$root/modules.order"
    done < <(modprobe -d "$work" -S "$kver" --show-depends "$m")
done
[ -s "$root/modules.order" ] || die "modprobe found none of: ${modules[*]}"
(cd "$root" && find . -mindepth 1 | LC_ALL=C sort | "$busybox" cpio -o -H newc 2>/dev/null) >"$work/initramfs.cpio"

mkdir -p "$image.new"
mv "$work/vmlinux" "$work/initramfs.cpio" "$image.new/"
echo "$kver" >"$image.new/kernel-version"
cp "$root/modules.order" "$image.new/"
rm -rf "$image"
mv "$image.new" "$image"
touch "$image/ready"
echo "build-image: built $image" >&2
echo "$image"
