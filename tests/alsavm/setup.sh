#!/bin/sh
# Prepares the ALSA VM lane (idempotent): host packages, Debian's current amd64 kernel
# unpacked (not installed) and trimmed to what the guest needs, its module index, and the
# initramfs. Usage: setup.sh DIR (everything lands in DIR).
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
DIR=${1:?usage: setup.sh DIR}
mkdir -p "$DIR"
DIR=$(cd "$DIR" && pwd)
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

need=""
for p in qemu-system-x86 busybox-static kmod cpio; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need="$need $p"
done
if [ -n "$need" ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends $need
fi

# The kernel package's ABI number changes with Debian updates: resolve it through the
# meta package.
resolve() {
  apt-cache depends linux-image-amd64 2>/dev/null \
    | sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -1
}
KPKG=$(resolve)
if [ -z "$KPKG" ]; then
  $SUDO apt-get update -q
  KPKG=$(resolve)
fi
[ -n "$KPKG" ] || { echo "setup: cannot resolve linux-image-amd64 through apt-cache" >&2; exit 1; }
KVER=${KPKG#linux-image-}

if [ -f "$DIR/kernel.ready" ] && [ "$(cat "$DIR/kernel.ready")" = "$KVER" ] \
   && [ -f "$DIR/initramfs.cpio.gz" ] && [ "$DIR/initramfs.cpio.gz" -nt "$HERE/init" ]; then
  echo "setup: kernel $KVER ready in $DIR"
  exit 0
fi

mkdir -p "$DIR/debs"
ls "$DIR/debs/${KPKG}"_*.deb >/dev/null 2>&1 || (cd "$DIR/debs" && apt-get download "$KPKG")
rm -rf "$DIR/kpkg" && mkdir "$DIR/kpkg"
dpkg-deb -x "$DIR/debs/${KPKG}"_*.deb "$DIR/kpkg"
# Keep only what the guest loads (406 MB -> about 50 MB), then index it for modprobe -d.
M=$DIR/kpkg/lib/modules/$KVER/kernel
mkdir -p "$DIR/kpkg/keep"
for d in sound drivers/usb drivers/virtio drivers/media/mc fs/9p fs/netfs fs/fscache fs/configfs net/9p; do
  [ -d "$M/$d" ] || continue
  mkdir -p "$DIR/kpkg/keep/$(dirname "$d")" && mv "$M/$d" "$DIR/kpkg/keep/$d"
done
rm -rf "$M" && mv "$DIR/kpkg/keep" "$M"
rm -rf "$DIR/kpkg/usr"
depmod -b "$DIR/kpkg" "$KVER"

# A tiny initramfs: static busybox, the virtio/9p modules and our init; everything else
# comes from the host's root over 9p.
R=$DIR/initramfs
rm -rf "$R" && mkdir -p "$R/bin" "$R/mods" "$R/proc" "$R/sys" "$R/dev" "$R/newroot"
cp /bin/busybox "$R/bin/busybox"
cp "$HERE/init" "$R/init" && chmod 755 "$R/init"
for m in virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci netfs fscache 9pnet 9pnet_virtio 9p; do
  f=$(modprobe -d "$DIR/kpkg" -S "$KVER" --show-depends $m | tail -1 | awk '{print $2}')
  [ -f "$f" ] && cp "$f" "$R/mods/"
done
(cd "$R" && find . | cpio -o -H newc --quiet | gzip -1) > "$DIR/initramfs.cpio.gz"
echo "$KVER" > "$DIR/kernel.ready"
echo "setup: kernel $KPKG ($(dpkg-deb -f "$DIR/debs/${KPKG}"_*.deb Version)), $(du -sh "$DIR/kpkg" | cut -f1) unpacked"
