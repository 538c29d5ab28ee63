#!/usr/bin/env bash
# Makes a Wine prefix for the Windows programs on Wine's HID stack over a
# kernel's hidraw devices (scripts/test-kernel-hid.sh windows): made here on
# the host, where Wine starts fast, and used in the VM, where it does not.
#
#   scripts/wine-hid-prefix.sh PREFIX      (PREFIX is made anew)
#
# What Wine 8.0's HID bus driver (winebus) needs to hand hidraw devices to the
# programs, and what the prefix holds for it:
#   - "Enable SDL"=0: with SDL in reach, winebus takes every device through it
#     and does not start its udev bus at all, which is the one that reads hidraw;
#   - "DisableHidraw"=0: hidraw devices on that bus (the default, said here
#     because some builds of Wine turn it off);
#   - "DisableInput"=1: no evdev devices (the VM's mouse), so that the
#     listing holds the modules and Wine's own virtual devices only;
#   - the null graphics driver, as scripts/test-windows.sh: no display in the VM.
# What the prefix cannot hold: the devices' changes reach winebus through
# udev's events, so systemd-udevd must run (a device that comes back after a
# reset is a new hidraw device); and winebus opens /dev/hidrawN itself, so the
# programs run as root (or a udev rule gives the user the nodes). Wine takes a
# prefix only from its owner: make it as the user that runs Wine in the VM
# (root there).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
prefix=$1
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No prompts to install Wine's .NET and HTML engines.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || command -v wineserver64 || echo /usr/lib/wine/wineserver)

"$wine" cmd /c exit >/dev/null 2>&1 || true
[ -d "$prefix/drive_c" ] || { echo "wine-hid-prefix: Wine made no prefix at $prefix" >&2; exit 1; }
reg() { "$wine" reg add "$@" /f >/dev/null 2>&1 || { echo "wine-hid-prefix: reg add $* failed" >&2; exit 1; }; }
reg 'HKCU\Software\Wine\Drivers' /v Graphics /d null
bus='HKLM\System\CurrentControlSet\Services\winebus'
reg "$bus" /v "Enable SDL" /t REG_DWORD /d 0
reg "$bus" /v DisableHidraw /t REG_DWORD /d 0
reg "$bus" /v DisableInput /t REG_DWORD /d 1
# The registry reaches the prefix's files when the server ends.
"$wineserver" -w
grep -q '"Enable SDL"=dword:00000000' "$prefix/system.reg" ||
  { echo "wine-hid-prefix: the prefix's registry does not hold the bus settings" >&2; exit 1; }
