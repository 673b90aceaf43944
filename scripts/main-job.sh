#!/usr/bin/env bash
# The main job: a recording from the simulated headset in GNU Octave, through
# the toolbox and the built vx_core_mex MEX file, saved as EDF+, BDF+, MAT and
# a PNG of its last seconds. Installs what is missing first.
# Usage: scripts/main-job.sh [device] [seconds] [rate in Hz] [output folder]
#   device: a name or MAC address, '' for the first found (default)
#   seconds: 10; rate: 500; output folder: recordings/session-<time>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
mkdir -p "$root/build"
"$root/scripts/build.sh" octave -DVX_HOST=octave >"$root/build/octave-main.log" 2>&1 ||
    { tail -n 60 "$root/build/octave-main.log"; exit 1; }
out=${4:-$root/recordings/session-$(date +%Y%m%d-%H%M%S)}
mkdir -p "$(dirname "$out")"
# Arguments reach Octave through the environment, never as code.
export VX_DEVICE=${1:-} VX_SECONDS=${2:-10} VX_RATE_HZ=${3:-500} VX_OUT=$out VX_ROOT=$root
exec octave-cli --no-gui --norc --no-history --quiet --eval "
addpath(fullfile(getenv('VX_ROOT'), 'build', 'octave', 'lib'));
addpath(fullfile(getenv('VX_ROOT'), 'toolbox')); addpath(fullfile(getenv('VX_ROOT'), 'examples'));
try
  record_session(getenv('VX_DEVICE'), str2double(getenv('VX_SECONDS')), str2double(getenv('VX_RATE_HZ')), ...
                 getenv('VX_OUT'));
catch err
  fprintf(2, 'recording failed: %s (%s)\n', err.message, err.identifier);
  exit(1);
end"
