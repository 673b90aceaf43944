#!/usr/bin/env bash
# Shell scripts checked by shellcheck (following what they source) and Python
# files by pyflakes, one verdict per file, closing "N passed, N failed".
# --self-test first shows that each tool flags a planted fault, so a missing
# or silent tool cannot pass the tree.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1

if [ "${1:-}" = "--self-test" ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    # shellcheck disable=SC2016  # the planted fault: an expansion left unquoted
    printf '#!/usr/bin/env bash\nrm -rf $1/*\n' >"$scratch/unquoted.sh"
    printf 'import os\n' >"$scratch/unused.py"
    passed=0
    failed=0
    if shellcheck "$scratch/unquoted.sh" >/dev/null 2>&1; then
        echo "FAIL self-test: shellcheck passed an unquoted expansion"
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
    if pyflakes3 "$scratch/unused.py" >/dev/null 2>&1; then
        echo "FAIL self-test: pyflakes passed an unused import"
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
    echo "self-test: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
fi

indent() {
    local line
    while IFS= read -r line; do
        echo "    $line"
    done
}

if [ -d .git ]; then
    mapfile -t shells < <(git ls-files '*.sh')
    mapfile -t pythons < <(git ls-files '*.py')
else
    mapfile -t shells < <(find . -name '*.sh' -not -path './build/*' | sed 's|^\./||' | sort)
    mapfile -t pythons < <(find . -name '*.py' -not -path './build/*' | sed 's|^\./||' | sort)
fi
passed=0
failed=0
# check FILE COMMAND...: one verdict, COMMAND's findings indented under it.
check() {
    local file=$1 out
    shift
    if out=$("$@" "$file" 2>&1); then
        passed=$((passed + 1))
    else
        echo "FAIL $file"
        indent <<<"$out"
        failed=$((failed + 1))
    fi
}
for file in "${shells[@]}"; do
    check "$file" shellcheck -x -f gcc
done
for file in "${pythons[@]}"; do
    check "$file" pyflakes3
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
