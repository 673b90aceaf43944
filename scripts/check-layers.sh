#!/usr/bin/env bash
# Checks that every quoted #include of the gateway's folders reaches only
# down the layers below (README.md, Layout): a folder includes its own files
# and those of lower layers, never a peer's or a higher layer's, and nothing
# of the tree outside the layers (the simulator, the hosts, the tests); and
# only the MATLAB binding's folders include the MEX host's header (the
# build holds the same: the core is compiled without the host's include path).
# Angle-bracket includes (the standard library, the loader) are not looked at.
# Usage: scripts/check-layers.sh [--self-test] [ROOT]
# Ends with "N passed, N failed", one count per include; exits non-zero on
# any failure.
set -uo pipefail

# The layers, lowest first. Folders on one line are peers: neither includes
# the other.
layers=(
    "sdk"            # the SDK's declarations
    "callback_relay" # the relay the SDK calls back through (its header uses sdk/)
    "core"           # the failure type, state, SDK guards and status tables, init, scan, callbacks
    "stream"         # the chunk queue and callback, stream control, reads, annotations, clocks
    "device"         # the device link (its teardown ends the stream), connect, settings, rate
    "lsl"            # the Lab Streaming Layer: liblsl loaded at run time, the outlets, the marker inlet, the session
    "mex_api"        # the MATLAB binding's floor: payload readers, result builders
    "gateway app"    # the MATLAB binding (entry point, command table, each command's adapter, close and the exit
                     # hook) and its peer without MATLAB, vx_lsl_app
)
# The MEX host's own header, and the folders that may include it: the
# MATLAB binding's, above the core.
host_headers=(mex.h)
host_folders=(mex_api gateway)

declare -A rank
for index in "${!layers[@]}"; do
    for folder in ${layers[$index]}; do
        rank[$folder]=$index
    done
done

is_host_header() {
    local name=$1 header
    for header in "${host_headers[@]}"; do
        [ "$header" = "$name" ] && return 0
    done
    return 1
}

may_include_host() {
    local folder=$1 allowed
    for allowed in "${host_folders[@]}"; do
        [ "$allowed" = "$folder" ] && return 0
    done
    return 1
}

# The file an include names, relative to ROOT, or nothing: a path from the
# root, then beside the including file, then in sdk/ (on every include path).
resolve() {
    local root=$1 from=$2 name=$3
    if [ -f "$root/$name" ]; then
        echo "$name"
    elif [ -f "$root/$(dirname "$from")/$name" ]; then
        echo "$(dirname "$from")/$name"
    elif [ -f "$root/sdk/$name" ]; then
        echo "sdk/$name"
    fi
}

# check_tree ROOT: prints each failure and the closing line; returns 1 on any.
check_tree() {
    local root=$1 passed=0 failed=0 file folder line name target to
    while IFS= read -r file; do
        folder=${file%%/*}
        while IFS= read -r line; do
            name=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$line")
            if is_host_header "$name"; then
                if may_include_host "$folder"; then
                    passed=$((passed + 1))
                else
                    echo "$file: #include \"$name\" reaches the MEX host below the MATLAB binding ($folder/)"
                    failed=$((failed + 1))
                fi
                continue
            fi
            target=$(resolve "$root" "$file" "$name")
            if [ -z "$target" ]; then
                echo "$file: #include \"$name\" names no file of the tree's layers"
                failed=$((failed + 1))
                continue
            fi
            to=${target%%/*}
            if [ -z "${rank[$to]+set}" ]; then
                echo "$file: #include \"$name\" reaches outside the layers ($to/)"
                failed=$((failed + 1))
            elif [ "$to" = "$folder" ] || [ "${rank[$to]}" -lt "${rank[$folder]}" ]; then
                passed=$((passed + 1))
            elif [ "${rank[$to]}" -eq "${rank[$folder]}" ]; then
                echo "$file: #include \"$name\" reaches a peer's layer ($folder/ and $to/ are peers)"
                failed=$((failed + 1))
            else
                echo "$file: #include \"$name\" reaches up a layer ($folder/ is below $to/)"
                failed=$((failed + 1))
            fi
        done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$root/$file")
    done < <(cd "$root" && for folder in "${!rank[@]}"; do
        [ -d "$folder" ] && find "$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \)
    done | sort)
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# Cases in a scratch tree: each failing include must be caught, and the
# downward ones must pass. Ends with "N passed, N failed" too.
self_test() {
    local scratch passed=0 failed=0 output
    scratch=$(mktemp -d)
    mkdir -p "$scratch"/{sdk,mex_api,core,device,stream,lsl,gateway,app,sim/include}
    touch "$scratch/sdk/vxcore.h" "$scratch/mex_api/payload_readers.h" "$scratch/stream/chunk_queue.h" \
        "$scratch/device/connect.h" "$scratch/gateway/command_table.h" "$scratch/sim/include/control.h"
    printf '#include "vxcore.h"\n' >"$scratch/core/gateway_state.h"
    printf '#include "mex.h"\n#include "device/connect.h"\n' >"$scratch/mex_api/payload_readers.cpp"
    printf '#include "device/connect.h"\n#include "core/gateway_state.h"\n#include "mex.h"\n#include "mex_api/payload_readers.h"\n' \
        >"$scratch/gateway/command_table.cpp"
    output=$(check_tree "$scratch")
    if [ "$output" = "7 passed, 0 failed" ]; then
        passed=$((passed + 1))
    else
        echo "self-test: downward and host includes should pass, got: $output"
        failed=$((failed + 1))
    fi
    local -a cases=(
        "core/scan.cpp|#include \"device/connect.h\"|reaches up a layer"
        "core/scan.cpp|#include \"stream/chunk_queue.h\"|reaches up a layer"
        "stream/chunk_reader.cpp|#include \"device/connect.h\"|reaches up a layer"
        "device/connect.cpp|#include \"mex_api/payload_readers.h\"|reaches up a layer"
        "core/scan.cpp|#include \"mex.h\"|reaches the MEX host below the MATLAB binding"
        "stream/chunk_reader.cpp|#include \"mex.h\"|reaches the MEX host below the MATLAB binding"
        "lsl/lsl_session.cpp|#include \"mex.h\"|reaches the MEX host below the MATLAB binding"
        "lsl/lsl_session.cpp|#include \"mex_api/payload_readers.h\"|reaches up a layer"
        "app/main.cpp|#include \"mex.h\"|reaches the MEX host below the MATLAB binding"
        "app/main.cpp|#include \"gateway/command_table.h\"|reaches a peer's layer"
        "mex_api/payload_readers.cpp|#include \"gateway/command_table.h\"|reaches up a layer"
        "stream/chunk_reader.cpp|#include \"gateway/command_table.h\"|reaches up a layer"
        "stream/chunk_reader.cpp|#include \"sim/include/control.h\"|reaches outside the layers"
        "core/scan.cpp|#include \"no_such_header.h\"|names no file"
    )
    local entry file text expected
    for entry in "${cases[@]}"; do
        IFS='|' read -r file text expected <<<"$entry"
        printf '%s\n' "$text" >"$scratch/$file"
        output=$(check_tree "$scratch")
        if grep -q "^$file: .*$expected" <<<"$output" && grep -q '^[0-9]* passed, 1 failed$' <<<"$output"; then
            passed=$((passed + 1))
        else
            echo "self-test: $file with $text should fail once ($expected), got: $output"
            failed=$((failed + 1))
        fi
        rm "$scratch/$file"
    done
    rm -rf "$scratch"
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--self-test" ]; then
    self_test
    exit
fi
check_tree "${1:-$root}"
