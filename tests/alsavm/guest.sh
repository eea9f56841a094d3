#!/bin/sh
# Runs inside the VM lane's guest (chroot of the host's root, as root): loads the sound
# modules, plugs the emulated USB-MIDI device, runs the ALSA tests and benchmarks of the
# build tree and writes the summary. Exit code 0 only when all passed, none skipped and
# the kernel logged no MIDI output buffer overrun.
. "$VM_OUT/lane.env"   # BUILD, KDIR, BENCH
K=$KDIR
S=$VM_OUT/summary.txt
up() { cut -d' ' -f1 /proc/uptime; }
problem() { echo "ALSA VM lane: FAILED ($*)" | tee "$S"; exit 1; }

# The read-only root cannot autoload modules: load each one explicitly.
for m in snd-seq-dummy snd-seq-midi "snd-virmidi midi_devs=1" snd-seq-virmidi \
         dummy_hcd libcomposite usb_f_midi snd-usb-audio; do
  modprobe -d "$K" $m || problem "modprobe $m"
done
mount -t configfs none /sys/kernel/config || problem "configfs"

# The emulated USB-MIDI device: an f_midi gadget on the software USB controller. The
# host side is an ordinary snd-usb-audio card; the gadget side a raw device for the test.
G=/sys/kernel/config/usb_gadget/mwlane
UDC=dummy_udc.0
mkdir -p $G/strings/0x409 $G/configs/c.1/strings/0x409 $G/functions/midi.usb0 || problem "gadget"
echo 0x1d6b > $G/idVendor
echo 0x0104 > $G/idProduct
echo Test > $G/strings/0x409/manufacturer
echo "Test MIDI Gadget" > $G/strings/0x409/product
echo 0001 > $G/strings/0x409/serialnumber
echo MIDI > $G/configs/c.1/strings/0x409/configuration
ln -s $G/functions/midi.usb0 $G/configs/c.1/
echo $UDC > $G/UDC || problem "plugging the gadget"

# The first port of the first client whose name begins with $1, as "client:port".
portof() {
  awk -v want="$1" '
    /^Client/ { match($0, /"[^"]*"/); c = substr($0, RSTART + 1, RLENGTH - 2) }
    /^  Port/ && index(c, want) == 1 && !done { match($0, /"[^"]*"/); print c ":" substr($0, RSTART + 1, RLENGTH - 2); done = 1 }
  ' /proc/asound/seq/clients
}
i=0
until [ -n "$(portof "Test MIDI Gadget")" ]; do
  i=$((i + 1)); [ $i -gt 200 ] && problem "the USB-MIDI device did not appear"
  sleep 0.1
done
echo "GUEST: devices ready at $(up)s"
cat /proc/asound/cards
grep -E '^Client|^  Port' /proc/asound/seq/clients

export MW_VM_VIRMIDI_RAW="hw:$(awk '/\[VirMIDI/ {print $1; exit}' /proc/asound/cards),0"
export MW_VM_VIRMIDI_PORT="$(portof "Virtual Raw MIDI")"
export MW_VM_GADGET_RAW="hw:$(awk '/f_midi/ {print $1; exit}' /proc/asound/cards),0"
export MW_VM_USB_PORT="$(portof "Test MIDI Gadget")"
export MW_VM_UDC_FILE=$G/UDC MW_VM_UDC=$UDC
export XDG_CONFIG_HOME=/var/tmp/config QT_QPA_PLATFORM=offscreen
env | grep '^MW_VM_'

passed=0 failed=0 skipped=0 ran=0
# Runs one gtest program, copies its output to the console and counts its results.
runtests() {
  name=$1; shift
  echo "GUEST: $name at $(up)s"
  "$@" > "$VM_OUT/$name.txt" 2>&1
  rc=$?
  cat "$VM_OUT/$name.txt"
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$VM_OUT/$name.txt" | tail -1)
  f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*listed below.*/\1/p' "$VM_OUT/$name.txt" | tail -1)
  s=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) test.*listed below.*/\1/p' "$VM_OUT/$name.txt" | tail -1)
  passed=$((passed + ${p:-0})); failed=$((failed + ${f:-0})); skipped=$((skipped + ${s:-0}))
  # A crash leaves no counts: count it as a failure.
  [ $rc -ne 0 ] && [ -z "$f" ] && failed=$((failed + 1))
  ran=$((ran + 1))
}
# The driver tests that need a sequencer ("Midi Through"); the one that expects none is
# for machines without sound.
runtests alsa-driver "$BUILD/bin/test_mididrivers_alsa" \
  --gtest_filter=-AlsaDriver.WithoutSequencerEveryOpenFails
runtests alsa-kernel "$BUILD/bin/test_alsavm"

overruns=$(dmesg | grep -c 'output buffer overrun')
dmesg | grep -iE 'overrun' | tail -5

bench=""
if [ "$BENCH" != 0 ] && [ -x "$BUILD/bin/bench_alsa_vm" ]; then
  echo "GUEST: benchmarks at $(up)s"
  "$BUILD/bin/bench_alsa_vm" > "$VM_OUT/bench.txt" 2>&1
  cat "$VM_OUT/bench.txt"
  after=$(dmesg | grep -c 'output buffer overrun')
  bench="; benchmarks: $(tail -1 "$VM_OUT/bench.txt"), $((after - overruns)) overruns logged"
fi
echo "GUEST: done at $(up)s"

echo "ALSA VM lane: $passed passed, $failed failed, $skipped skipped in $ran programs; kernel log: $overruns MIDI output buffer overruns$bench" | tee "$S"
[ "$failed" -eq 0 ] && [ "$skipped" -eq 0 ] && [ "$passed" -gt 0 ] && [ "$overruns" -eq 0 ]
