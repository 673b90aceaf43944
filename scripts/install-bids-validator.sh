#!/usr/bin/env bash
# Installs the BIDS validator (the bids-validator package of the npm
# registry, version 1.15.0) into build/bids-validator/ of the source tree,
# skipping it when that version is there; Node.js and npm come from Debian
# when no npm is on the PATH. The file checks run it offline
# (tests/files/run_file_checks.sh). Called by scripts/install-deps.sh when
# it is given the name bids-validator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=1.15.0
prefix="$root/build/bids-validator"
program="$prefix/node_modules/.bin/bids-validator"

if [ -x "$program" ] && [ "$("$program" --version 2>/dev/null)" = "$version" ]; then
    exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
    "$root/scripts/install-deps.sh" nodejs npm
fi
echo "installing: bids-validator $version (npm) into $prefix"
mkdir -p "$prefix"
npm install --prefix "$prefix" --no-audit --no-fund --omit=dev --loglevel=error "bids-validator@$version"
"$program" --version
