#!/usr/bin/env bash
# The command lines of koba and kobasort: --help of each command on standard output with exit
# code 0 and its exit status listed, usage errors with 2, and the bash completion offering what
# the --help texts list (so neither can drift from the programs).
# Usage: command_line.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
build=$1 src=$2
koba=$build/koba kobasort=$build/kobasort
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "command line: $*" >&2; exit 1; }

# Runs a program; sets $out, $err and $code.
run() {
  code=0
  "$@" >"$work/out" 2>"$work/err" || code=$?
  out=$(cat "$work/out") err=$(cat "$work/err")
}
# The options a CLI11 help text lists (-h, --help, -C ...), one a line, sorted.
help_options() { sed -n 's/^  \(-[^ ]*\).*/\1/p' <<< "$1" | tr ',' '\n' | sort; }

run "$koba" --help
[ "$code" = 0 ] && [ -z "$err" ] || fail "koba --help: exit code $code, $err"
commands=$(sed -n '/^Subcommands:/,/^$/s/^  \([a-z-]*\) .*/\1/p' <<< "$out" | sort)
[ "$(echo $commands)" = "copy export export-csv filing import init register" ] || fail "koba --help lists: $commands"
declare -A options
options[top]=$(help_options "$out")
[[ $out == *"Exit status: 0 "*" 1 "*" 2 "* ]] || fail "koba --help gives no exit status"
for c in $commands; do
  run "$koba" "$c" --help
  [ "$code" = 0 ] && [ -z "$err" ] || fail "koba $c --help: exit code $code, $err"
  [[ $out == *"Exit status: 0 on success; 1 "*"; 2 for"*"a usage error"* ]] || fail "koba $c --help gives no exit status"
  options[$c]=$(help_options "$out")
done

run "$kobasort" --help
[ "$code" = 0 ] && [ -z "$err" ] && [[ $out == "Usage: kobasort "* ]] || fail "kobasort --help: exit code $code, $err"
[[ $out == *"Exit status: 0 "*"; 1 "*"; 2 for a usage error."* ]] || fail "kobasort --help gives no exit status"
groups=$(sed -n 's/^  \([A-Z]*\)  .*/\1/p' <<< "$out")
[ "$(echo $groups)" = "SORT ACTIVE HISTORY" ] || fail "kobasort --help lists: $groups"

# Usage errors: exit code 2, a line on standard error, nothing on standard output.
while IFS= read -r line; do
  read -ra words <<< "$line"
  run "${words[@]/#@/$build/}"
  [ "$code" = 2 ] && [ -n "$err" ] && [ -z "$out" ] || fail "$line: exit code $code, out '$out', err '$err'"
done <<'CASES'
@koba --no-such-option
@koba export 13/45/27 A
@koba export 01/16/27 A --marked
@koba import
@koba copy one
@kobasort
@kobasort sort
@kobasort SORT HISTORY
@kobasort HISTORY --check
@kobasort SORT --progress
CASES

# The completion, asked as bash asks it: the words offered after the command line `$1`.
source "$src/completion/koba"
source "$src/completion/kobasort"
offered() {
  read -ra COMP_WORDS <<< "$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  "_${COMP_WORDS[0]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
[ "$(offered "koba ")" = "$commands" ] || fail "koba <Tab> offers: $(offered "koba ")"
[ "$(offered "koba -")" = "${options[top]}" ] || fail "koba -<Tab> offers: $(offered "koba -")"
for c in $commands; do
  [ "$(offered "koba -C . $c -")" = "${options[$c]}" ] || fail "koba $c -<Tab> offers: $(offered "koba -C . $c -")"
done
[ "$(offered "kobasort ")" = "$(printf '%s\n' $groups --check --progress -h --help --version | sort)" ] ||
  fail "kobasort <Tab> offers: $(offered "kobasort ")"
[ "$(offered "kobasort --check ")" = "$(printf '%s\n' $groups --check --progress | sort)" ] ||
  fail "kobasort --check <Tab> offers: $(offered "kobasort --check ")"
[ "$(offered "kobasort --progress ")" = "$(printf '%s\n' $groups --check --progress | sort)" ] ||
  fail "kobasort --progress <Tab> offers: $(offered "kobasort --progress ")"
[ "$(offered "kobasort SORT ")" = "" ] || fail "kobasort SORT <Tab> offers: $(offered "kobasort SORT ")"

# Folders where a folder is wanted; the session files of the data folder for import.
mkdir -p "$work/data/sub"
touch "$work/data/270116A.KOB" "$work/data/old.kob" "$work/data/KOBA.HLP"
cd "$work"
[ "$(offered "koba -C da")" = "data" ] || fail "koba -C da<Tab> offers: $(offered "koba -C da")"
[ "$(offered "koba init data/")" = "data/sub" ] || fail "koba init data/<Tab> offers: $(offered "koba init data/")"
[ "$(offered "koba -C data import ")" = "$(printf '%s\n' 270116A.KOB old.kob sub | sort)" ] ||
  fail "koba -C data import <Tab> offers: $(offered "koba -C data import ")"
echo "command line: help, usage errors and completion agree"
