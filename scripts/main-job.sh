#!/usr/bin/env bash
# The main job: a live acquisition from the simulated headset, in GNU Octave,
# through the built vx_core_mex MEX file. Installs what is missing first.
# Usage: scripts/main-job.sh [device name] [seconds] [rate in Hz]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
mkdir -p "$root/build"
"$root/scripts/build.sh" octave -DVX_HOST=octave >"$root/build/octave-main.log" 2>&1 ||
    { tail -n 60 "$root/build/octave-main.log"; exit 1; }
# Arguments reach Octave through the environment, never as code.
export VX_DEVICE=${1:-} VX_SECONDS=${2:-5} VX_RATE_HZ=${3:-500} VX_ROOT=$root
exec octave-cli --no-gui --norc --no-history --quiet --eval "
addpath(fullfile(getenv('VX_ROOT'), 'build', 'octave', 'lib')); addpath(fullfile(getenv('VX_ROOT'), 'examples'));
try
  live_acquisition(getenv('VX_DEVICE'), str2double(getenv('VX_SECONDS')), str2double(getenv('VX_RATE_HZ')));
catch err
  fprintf(2, 'live acquisition failed: %s\n', err.message);
  exit(1);
end"
