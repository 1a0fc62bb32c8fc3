#!/usr/bin/env bash
# The files a release ships agree with the programs they describe:
#   - the version CMake sets is the one the programs print, the newest release
#     of CHANGELOG.md and of the AppStream metadata, on the same day in both;
#   - every option, command and fault kind a program's --help lists is in its
#     manual page and its bash completion.
# Usage: release_files_test.sh SOURCE_DIR VERSION PBXCTL PBXSIM [PBXPROG]
set -uo pipefail
src=$1 version=$2 pbxctl=$3 pbxsim=$4 pbxprog=${5:-}
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# --- Versions
changelog=$(grep -m1 -E '^## \[[0-9]' "$src/CHANGELOG.md")
[[ $changelog =~ ^"## ["([^]]*)"] - "([0-9]{4}-[0-9]{2}-[0-9]{2})$ ]] \
    || fail "CHANGELOG.md: the newest release heading is not '## [VERSION] - YYYY-MM-DD': $changelog"
[[ ${BASH_REMATCH[1]:-} == "$version" ]] || fail "CHANGELOG.md's newest release is ${BASH_REMATCH[1]:-none}, CMake says $version"
changelog_date=${BASH_REMATCH[2]:-}
metainfo=$(ls "$src"/packaging/*.metainfo.xml)
release=$(grep -m1 -o '<release [^>]*>' "$metainfo")
[[ $release == *"version=\"$version\""* ]] || fail "$(basename "$metainfo"): the newest release is not $version: $release"
[[ $release == *"date=\"$changelog_date\""* ]] || fail "$(basename "$metainfo"): $release, but CHANGELOG.md dates it $changelog_date"
for program in "$pbxctl" "$pbxsim" $pbxprog; do
    name=$(basename "$program")
    line=$("$program" --version 2>&1)
    [[ $line =~ ^"$name $version"(\+([0-9]+\.)?g[0-9a-f]{7,}(-dirty)?)?", built "[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] \
        || fail "$name --version says '$line', not '$name $version[+N.gCOMMIT[-dirty]], built YYYY-MM-DD'"
done

# --- What --help lists is in the manual page and the completion.
# Manual pages write a dash as \- and switch fonts with \fB, \fI, \fR and \fP.
page_text() { sed -e "s/\\\\-/-/g" -e "s/\\\\f[BIRP]//g" "$src/packaging/man/$1.1.in"; }
options_of() { grep -o -E '(^|[^[:alnum:]-])--[a-z][a-z0-9-]*' <<<"$1" | sed 's/^[^-]*//' | sort -u; }
check_listed() {  # check_listed PROGRAM WHAT WORD...: each WORD is in the page and the completion
    local program=$1 what=$2 word page completion
    shift 2
    page=$(page_text "$program")
    completion=$(<"$src/packaging/completion/$program")
    for word in "$@"; do
        grep -q -w -F -- "$word" <<<"$page" || fail "$program(1) does not name the $what $word"
        grep -q -w -F -- "$word" <<<"$completion" || fail "the completion of $program does not offer the $what $word"
    done
}
help=$("$pbxctl" --help)
check_listed pbxctl option $(options_of "$help")
commands=$(sed -n '/^Commands:/,/^$/p' <<<"$help" | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' | sort -u)
[[ -n $commands ]] || fail "pbxctl --help lists no commands"
check_listed pbxctl command $commands
help=$("$pbxsim" --help)
check_listed pbxsim option $(options_of "$help")
kinds=$(sed -n 's/^  \(KIND \)\?  *\([a-z]*\)  .*/\2/p' <<<"$(sed -n '/KIND/,/Examples/p' <<<"$help")" | sed '/^$/d')
[[ $(wc -w <<<"$kinds") -ge 9 ]] || fail "pbxsim --help: found only these fault kinds: $kinds"
check_listed pbxsim "fault kind" $kinds
if [[ -n $pbxprog ]]; then
    page=$(page_text pbxprog)
    for option in $(options_of "$(QT_QPA_PLATFORM=offscreen "$pbxprog" --help)"); do
        grep -q -w -F -- "$option" <<<"$page" || fail "pbxprog(1) does not name the option $option"
    done
fi

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "ok: version $version in CMake, the programs, CHANGELOG.md and the metadata; help, pages and completion agree"
