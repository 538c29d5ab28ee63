#!/usr/bin/env bash
# A VM with a real Linux kernel HID stack, for the tests that need one:
# Debian's kernel (the one the package linux-image-amd64 names today) and
# busybox in a small initramfs, the host's root shared read-only over 9p under
# an overlay with a tmpfs upper layer, so that the VM runs the host's own
# programs and libraries; one host folder is shared writable at its own path.
#
#   scripts/kernel-vm.sh prepare
#       installs qemu and udev, fetches the kernel and busybox-static with
#       apt-get download (kept in $KIV_VM_CACHE, default build-vm/) and makes
#       the initramfs
#   scripts/kernel-vm.sh run DIR SCRIPT [SECONDS]
#       boots the VM and runs the shell script SCRIPT (a host path) in it as
#       root, with DIR shared writable; stops it after SECONDS (default 600).
#       The console is kept in DIR/console.log; the exit status is the
#       script's (124 when the time ran out, 125 when the VM did not start it).
#
# KVM is used only where the host's kernel has its Intel or AMD part loaded
# (/dev/kvm alone may be a nested one that hangs); otherwise software emulation.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${KIV_VM_CACHE:-$root/build-vm}
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

# The modules the VM loads, each after what it needs.
modules=(virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci
         netfs fscache 9pnet 9pnet_virtio 9p overlay hid uhid hid-generic)

install_packages() {
  local missing=()
  for p in qemu-system-x86 udev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The kernel package linux-image-amd64 depends on now ("linux-image-6.1.0-NN-amd64").
kernel_package() {
  local name
  name=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ {print $2; exit}')
  if [ -z "$name" ]; then
    $sudo_cmd apt-get update -qq
    name=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ {print $2; exit}')
  fi
  [ -n "$name" ] || { echo "kernel-vm: linux-image-amd64 names no kernel package" >&2; exit 1; }
  echo "$name"
}

# Fetches package $1 into $2 (unpacked), unless it is there already.
fetch_package() {
  local package=$1 into=$2
  [ -e "$into/.unpacked" ] && return 0
  rm -rf "$into" && mkdir -p "$into/deb"
  # apt's download user may not write here; the download works as the caller too.
  (cd "$into/deb" && apt-get download -q "$package" >/dev/null 2>&1 || apt-get download "$package")
  dpkg-deb -x "$into"/deb/*.deb "$into/root"
  rm -rf "$into/deb"
  touch "$into/.unpacked"
}

prepare() {
  install_packages
  mkdir -p "$cache"
  local kpkg kdir bdir version
  kpkg=$(kernel_package)
  kdir="$cache/$kpkg"
  bdir="$cache/busybox-static"
  fetch_package "$kpkg" "$kdir"
  fetch_package busybox-static "$bdir"
  version=${kpkg#linux-image-}
  local moddir="$kdir/root/lib/modules/$version"
  [ -f "$moddir/modules.dep" ] || "$bdir/root/bin/busybox" depmod -b "$kdir/root" "$version"

  local initrd="$cache/initrd"
  rm -rf "$initrd" && mkdir -p "$initrd"/{bin,dev,proc,sys,lower,upper,newroot,lib/modules}
  cp "$bdir/root/bin/busybox" "$initrd/bin/"
  for applet in sh mount umount insmod mkdir cat cut chroot poweroff sync echo sleep ls; do
    ln -s busybox "$initrd/bin/$applet"
  done
  : > "$initrd/modules.order"
  for m in "${modules[@]}"; do
    local file
    file=$(grep -E "(^|/)${m}\.ko:" "$moddir/modules.dep" | head -1 | cut -d: -f1)
    [ -n "$file" ] || { echo "kernel-vm: the kernel has no module $m" >&2; exit 1; }
    cp "$moddir/$file" "$initrd/lib/modules/$m.ko"
    echo "$m" >> "$initrd/modules.order"
  done
  cp "$root/scripts/vm/init" "$initrd/init"
  chmod +x "$initrd/init"
  (cd "$initrd" && find . | "$bdir/root/bin/busybox" cpio -o -H newc 2>/dev/null) | gzip -1 > "$cache/initrd.gz"
  ls "$kdir"/root/boot/vmlinuz-* > "$cache/kernel-path"
}

accelerator() {
  if [ -w /dev/kvm ] && { [ -d /sys/module/kvm_intel ] || [ -d /sys/module/kvm_amd ]; }; then
    echo "-accel kvm -cpu host"
  else
    echo "-accel tcg -cpu max,-smap"
  fi
}

run() {
  local dir script seconds
  dir=$(cd "$1" && pwd)
  script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  seconds=${3:-600}
  [ -f "$cache/initrd.gz" ] && [ -f "$cache/kernel-path" ] || prepare
  rm -f "$dir/status"
  local status=0
  # shellcheck disable=SC2046
  timeout -k 5 "$seconds" qemu-system-x86_64 $(accelerator) -m 2048 -smp 2 \
    -display none -monitor none -serial "file:$dir/console.log" -no-reboot \
    -kernel "$(cat "$cache/kernel-path")" -initrd "$cache/initrd.gz" \
    -append "console=ttyS0 quiet panic=-1 kiv.out=$dir kiv.script=$script" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    -virtfs "local,path=$dir,mount_tag=hostout,security_model=none" || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "kernel-vm: the VM was stopped after $seconds s" >&2
    return 124
  fi
  [ -f "$dir/status" ] || { echo "kernel-vm: the VM did not run the script (see $dir/console.log)" >&2; return 125; }
  return "$(cat "$dir/status")"
}

case "${1:-}" in
  prepare) prepare ;;
  run) shift; [ $# -ge 2 ] || { echo "usage: $0 run DIR SCRIPT [SECONDS]" >&2; exit 2; }; run "$@" ;;
  *) echo "usage: $0 prepare | run DIR SCRIPT [SECONDS]" >&2; exit 2 ;;
esac
