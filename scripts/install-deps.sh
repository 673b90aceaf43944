#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, skipping what
# is already there. Usage: scripts/install-deps.sh [PACKAGE...]
# Without arguments: what the stand-in, sanitizer and Octave builds need.
# The name bids-validator alone installs the BIDS validator from the npm
# registry (scripts/install-bids-validator.sh).
set -euo pipefail

# Headless plots in Octave need its default font and gnuplot (see docs/octave.md);
# the live view's tests draw with Octave's Qt toolkit on a virtual display (xvfb-run).
packages=(cmake g++ make libgtest-dev googletest libbenchmark-dev octave liboctave-dev fonts-freefont-otf gnuplot-nox
          xvfb xauth)
if [ $# -gt 0 ]; then
    packages=("$@")
fi
# The BIDS validator comes from the npm registry, not from Debian.
for package in "${packages[@]}"; do
    if [ "$package" = bids-validator ]; then
        "$(dirname "$0")/install-bids-validator.sh"
        exit 0
    fi
done

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
