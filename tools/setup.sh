#!/usr/bin/env bash
# Installs every Debian package the build, the game and the tests need,
# asking apt only when something is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  qt6-l10n-tools qt6-translations-l10n
  libsdl2-mixer-dev libx11-dev libxcb1-dev
  fonts-dejavu-core
  xvfb xauth xdotool x11-utils imagemagick
  pulseaudio pulseaudio-utils
  iproute2 procps
  dpkg-dev file desktop-file-utils appstream lintian
  clang libclang-rt-14-dev
  libminiupnpc-dev libnatpmp-dev miniupnpd-nftables nftables
  libenet-dev
  libicu-dev
  qt6-wayland libpipewire-0.3-dev
  # The Wayland lab (tests/wayland): a headless sway with Xwayland, its
  # desktop portal (screenshots through grim), PipeWire and a session bus.
  sway xwayland xdg-desktop-portal xdg-desktop-portal-wlr grim pipewire wireplumber dbus-daemon dbus-bin
  libglib2.0-bin
)
# GNOME's and KDE's compositors for the same lab, on demand: they take
# minutes to install (PM_WAYLAND_LAB=all bash tools/setup.sh).
if [ "${PM_WAYLAND_LAB:-}" = all ]; then
  packages+=(mutter xdg-desktop-portal-gnome kwin-wayland xdg-desktop-portal-kde)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
