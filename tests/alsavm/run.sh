#!/usr/bin/env bash
# The ALSA VM lane: boots Debian's own kernel under qemu once, with the machine's root
# shared read-only over 9p, and runs every ALSA test of the build tree (and, unless
# MW_ALSAVM_BENCH=0, the ALSA benchmarks) against the real kernel sequencer, the virmidi
# driver and an emulated USB-MIDI device. Prints the lane's summary; exits 0 only when every
# test passed, none was skipped and the kernel logged no MIDI output buffer overrun.
# A virtual machine that cannot start fails the lane.
#
# Usage: tests/alsavm/run.sh [BUILD_DIR]   (default: build; kernel and results in
#        $MW_ALSAVM_DIR, default BUILD_DIR/alsavm)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
BUILD=$(cd "${1:-$REPO/build}" && pwd) || { echo "ALSA VM lane: FAILED (no build folder)"; exit 1; }
DIR=${MW_ALSAVM_DIR:-$BUILD/alsavm}
TIMEOUT=${MW_ALSAVM_TIMEOUT:-900}
started=$(date +%s)

fail() { echo "SUMMARY ALSA VM lane: FAILED ($*)"; exit 1; }

sh "$HERE/setup.sh" "$DIR" || fail "setup"
DIR=$(cd "$DIR" && pwd)
KVER=$(cat "$DIR/kernel.ready")
for bin in bin/test_alsavm bin/test_mididrivers_alsa; do
  [ -x "$BUILD/$bin" ] || fail "$bin is not built"
done

OUT=$DIR/out
rm -rf "$OUT" && mkdir -p "$OUT"
cat > "$OUT/lane.env" <<ENV
BUILD='$BUILD'
KDIR='$DIR/kpkg'
BENCH='${MW_ALSAVM_BENCH:-1}'
ENV

boot() {
  # TCG: the host's KVM does not run this kernel; one CPU is fastest on two host cores.
  # no_timer_check: a loaded host can make the IO-APIC timer check fail the boot.
  timeout -k 5 "$TIMEOUT" qemu-system-x86_64 \
    -accel tcg -m 1024 -smp 1 -cpu max \
    -nodefaults -no-user-config -display none -no-reboot \
    -serial stdio -monitor none \
    -kernel "$DIR/kpkg/boot/vmlinuz-$KVER" -initrd "$DIR/initramfs.cpio.gz" \
    -append "console=ttyS0 no_timer_check panic=-1 loglevel=4 rdinit=/init vm_out=$OUT vm_script=$HERE/guest.sh" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs local,path="$OUT",mount_tag=results,security_model=none \
    </dev/null | tr -d '\r' | tee "$OUT/console.log"
  return "${PIPESTATUS[0]}"
}

attempt=1
while :; do
  boot
  qemu=$?
  guest=$(sed -n 's/.*INIT: guest script exit code \([0-9]*\).*/\1/p' "$OUT/console.log" | tail -1)
  [ -n "$guest" ] && break
  # The guest never ran its script: a failed boot. Try once more, then give up.
  [ "$attempt" -ge 2 ] && fail "the virtual machine did not start (qemu exit $qemu)"
  echo "ALSA VM lane: the virtual machine did not start (qemu exit $qemu); booting again"
  attempt=$((attempt + 1))
done

elapsed=$(( $(date +%s) - started ))
summary=$(cat "$OUT/summary.txt" 2>/dev/null)
[ -n "$summary" ] || fail "the guest wrote no summary (guest exit $guest)"
echo "SUMMARY $summary; lane took ${elapsed}s"
[ "$guest" = 0 ] || exit 1
exit 0
