# Sourced by the test scripts: the shell side of support/Requirements.h.
#   capturo_missing "what" ["how to install"]
# Prints one line naming what is missing and exits 1; a developer who set
# CAPTURO_TESTS_ALLOW_MISSING=1 outside CI gets exit 0 instead, and the tests that need the
# thing then skip with the same line.
capturo_missing() {
    local install="${2:-bash scripts/install-deps.sh --tests}"
    if [ -z "${CI:-}" ] && [ "${CAPTURO_TESTS_ALLOW_MISSING:-}" = 1 ]; then
        echo "MISSING: $1 is not available here; install it with \`$install\` (skipped: CAPTURO_TESTS_ALLOW_MISSING=1)"
        exit 0
    fi
    echo "MISSING: $1 is not available here; install it with \`$install\`" >&2
    exit 1
}

# capturo_require_program name...: capturo_missing for the first one not on PATH.
capturo_require_program() {
    local name
    for name in "$@"; do
        command -v "$name" >/dev/null 2>&1 || capturo_missing "the program \"$name\""
    done
}
