#!/usr/bin/env bash
# packaging.completions: every command, capture mode, action and option that --help lists is
# offered by the bash, zsh and fish completions, and bash completes them in place.
#   completions.sh <capturo> <source dir>
set -euo pipefail
capturo="$1" source="$2"
. "$source/tests/support/require.sh"
bash_completion=/usr/share/bash-completion/bash_completion
[ -f "$bash_completion" ] || capturo_missing "bash-completion ($bash_completion)"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

help="$("$capturo" --help)"
commands="$(sed -n '/^Commands:/,/^$/p' <<<"$help" | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')"
modes="$(sed -n 's/.*Modes: //p' <<<"$help" | tr -d ' ' | tr ',' ' ')"
actions="default $(sed -n 's/.*--action \([a-z|]*\) .*/\1/p' <<<"$help" | head -1 | tr '|' ' ')"
options="$(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)"
[ -n "$commands" ] && [ -n "$modes" ] && [ -n "$options" ] || fail "could not read --help"

folder="$source/data/completions"
for file in capturo.bash _capturo capturo.fish; do
    for word in $commands $modes $actions; do
        grep -qw -- "$word" "$folder/$file" || fail "$file does not offer \"$word\""
    done
    for option in $options; do
        long="${option#--}"
        # fish writes long options as "-l name".
        grep -q -- "$option\|-l $long\b" "$folder/$file" || fail "$file does not offer $option"
    done
done

# Completes the last word of a command line the way bash does at the Tab key.
complete_line() {
    bash -c '
        . "$1"
        . "$2"
        COMP_WORDS=($3)
        [[ $3 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="$3"
        COMP_POINT=${#COMP_LINE}
        _capturo capturo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
        complete "$bash_completion" "$folder/capturo.bash" "$1"
}

expect() {
    local got
    got="$(cd "$TMPDIR" && complete_line "$1")"
    [ "$got" = "$2" ] || fail "bash completes \"$1\" to \"$got\", expected \"$2\""
}
expect "capturo cap" "capture "
expect "capturo capture " "$(printf '%s\n' $modes | sort | tr '\n' ' ')"
expect "capturo capture region --action " "$(printf '%s\n' $actions | sort | tr '\n' ' ')"
expect "capturo --diag" "--diagnose "
expect "capturo capture region " ""
echo "packaging.completions: every command, mode, action and option is completed"
