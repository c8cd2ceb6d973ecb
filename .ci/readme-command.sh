#!/usr/bin/env bash
# Prints one of the two set-up commands of README.md exactly as it stands
# there, so that CI runs what a reader pastes:
#   run    the command that builds the programs and sorts the examples
#   test   the command that builds everything and runs all tests
# Fails when the command cannot be found as one line in its own sh block, or
# when the packages it installs are not those that .ci/install-deps.sh gives
# for it (build; build and test), so that the two lists cannot drift apart.
#
# Usage: .ci/readme-command.sh run|test
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

case ${1-} in
    run) lead='Install what the programs need'; groups=(build) ;;
    test) lead='Install what the tests need too'; groups=(build test) ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac

fail() {
    echo "readme-command: $*" >&2
    exit 1
}

# The lines of the first sh block after the paragraph that mentions LEAD.
block=$(awk -v lead="$lead" '
    index($0, lead) { found = 1 }
    found && inblock && /^```/ { exit }
    found && inblock { print }
    found && /^```sh$/ { inblock = 1 }
' "$ROOT/README.md")
[[ -n $block ]] || fail "no sh block after \"$lead\" in README.md"
[[ $(wc -l <<< "$block") -eq 1 ]] || fail "the $1 command in README.md is not one line"

# The names after "apt-get install" up to the next "&&", options left out.
installs=$(sed -n 's/.*apt-get install \([^&]*\)&&.*/\1/p' <<< "$block" |
    tr ' ' '\n' | grep -v -e '^-' -e '^$' | LC_ALL=C sort)
expected=$(bash "$ROOT/.ci/install-deps.sh" --list "${groups[@]}" | LC_ALL=C sort)
if [[ $installs != "$expected" ]]; then
    echo "README's $1 command installs:" $installs >&2
    echo ".ci/install-deps.sh --list ${groups[*]}:" $expected >&2
    fail "the $1 command and .ci/install-deps.sh name different packages"
fi

printf '%s\n' "$block"
