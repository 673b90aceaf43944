# shellcheck shell=bash
# Sourced by the file checks: the totals of the readers' closing lines.
# count OUTPUT adds the last "NAME: N passed, N failed" line of OUTPUT to
# $passed and $failed, and counts a missing line as one failure.
passed=0
failed=0

count() {
    local line
    line=$(grep -E '^[a-z_]+: [0-9]+ passed, [0-9]+ failed$' <<<"$1" | tail -n 1)
    if [ -z "$line" ]; then
        failed=$((failed + 1))
        return
    fi
    passed=$((passed + $(sed -E 's/^[a-z_]+: ([0-9]+) passed.*/\1/' <<<"$line")))
    failed=$((failed + $(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$line")))
}
