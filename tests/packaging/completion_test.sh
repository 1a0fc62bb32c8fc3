#!/usr/bin/env bash
# The bash completion of pbxctl and pbxsim, as bash runs it when Tab is
# pressed: each case sets the words of a command line and compares the
# completions with what must be offered.
# Usage: completion_test.sh COMPLETION_FOLDER
set -uo pipefail
folder=$(realpath "$1")
source "$folder/pbxctl"
source "$folder/pbxsim"
# compopt works only inside a completion that bash started: here it is a no-op.
compopt() { :; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/file one.xls" "$work/file two.xls" "$work/other.programme"
cd "$work"  # names in the current folder are completed too: only ours are there

failures=0
# expect "COMMAND LINE" "EXPECTED..." : the line's last word is completed (a
# line that ends with a space completes an empty word); the completions,
# sorted, must be exactly the expected ones.
expect() {
    local line=$1 expected
    shift
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    local fn=_${COMP_WORDS[0]}
    "$fn"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' '|')
    expected=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' '|')
    if [[ $got == "$expected" ]]; then
        echo "ok: '$line'"
    else
        echo "FAILED: '$line'"
        echo "    expected: $expected"
        echo "    got:      $got"
        failures=$((failures + 1))
    fi
}

tables="extensions speed-dials flex-numbering dial-strings ndss keys"
models="0 1 2 3 4 5 6 KX-TDA30 KX-TDA100/200 KX-TDA100D KX-TDA600 KX-TDE100/200 KX-TDE600 KX-NCP500/1000"
commands="info read-all show write-back set-key copy-keys export import backup restore diff"

# The three the issue names.
expect "pbxctl sh" show
expect "pbxctl show " $tables
expect "pbxctl --model " $models
# A command found behind the link and its values, which are not commands.
expect "pbxctl --lan 192.168.1.1:35300 --model 5 sh" show
expect "pbxctl --lan 192.168.1.1 --model KX-TDE600 --password-file pw show " $tables
expect "pbxctl --usb " $commands
expect "pbxctl --serial /dev/ttyUSB0 --line 9600,8N1 show d" dial-strings
expect "pbxctl --lan h show extensions " ""
expect "pbxctl --model KX-TDE" KX-TDE100/200 KX-TDE600
expect "pbxctl --lan h import " extensions speed-dials keys
expect "pbxctl --lan h export k" keys
expect "pbxctl --ver" --version
expect "pbxctl --lan h restore x --tables ext" extensions
expect "pbxctl --lan h restore x --tables extensions,sp" extensions,speed-dials
expect "pbxctl --lan h restore x --y" --yes
expect "pbxctl --lan h read-all --s" --save --serial
expect "pbxctl --line 9600,8N1 --serial " COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 $(compgen -G "/dev/ttyUSB*") \
    $(compgen -G "/dev/ttyACM*") $(compgen -G "/dev/ttyS*")
# File names with a space stay one completion.
expect "pbxctl --lan h export keys $work/file" "$work/file one.xls" "$work/file two.xls"
expect "pbxctl diff $work/o" "$work/other.programme"
expect "pbxctl diff p" pbx
expect "pbxctl diff f" "file one.xls" "file two.xls"

expect "pbxsim --mo" --model
expect "pbxsim --model " 0 1 2 3 4 5 6
expect "pbxsim --fault sil" silence@ silencewrite@
expect "pbxsim --fault refuse@" refuse@frame= refuse@block=
expect "pbxsim --lan 127.0.0.1:0 --state $work/oth" "$work/other.programme"
expect "pbxsim --ver" --verbose --version

if [[ $failures -ne 0 ]]; then
    echo "$failures completion case(s) failed"
    exit 1
fi
