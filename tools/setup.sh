#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Safe to run repeatedly: it only calls apt-get when something is missing.
set -euo pipefail

PKGS=(
  cmake g++ ninja-build ccache pkg-config
  qtbase5-dev qtbase5-dev-tools libqt5charts5-dev libeigen3-dev
  xvfb xauth x11-utils fonts-dejavu-core imagemagick
  python3 python3-numpy python3-scipy python3-sklearn python3-nibabel
  libnifti2-dev zlib1g-dev libcli11-dev nlohmann-json3-dev libboost-math-dev libssl-dev
  snakemake graphviz clang-format
  slurmctld slurmd slurm-client munge
  clang libclang-rt-14-dev
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
