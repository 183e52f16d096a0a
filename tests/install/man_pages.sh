#!/usr/bin/env bash
# The man pages koba(1) and kobasort(1): they render without a warning, and they name every
# command, option and group of files that the programs' --help lists.
# Usage: man_pages.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
build=$1 src=$2
fail() { echo "man pages: $*" >&2; exit 1; }

for page in "$src"/man/*.1; do
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# The page's words as typed: without font changes, a \- as a hyphen.
words() { sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' "$src/man/$1"; }
# A section's lines, from its .SH to the next.
section() { words "$1" | sed -n "/^\.SH $2\$/,/^\.SH /p"; }

# Each command's entry in COMMANDS, each option in OPTIONS, and the exit codes.
help=$("$build/koba" --help)
commands=$(sed -n '/^Subcommands:/,/^$/s/^  \([a-z-]*\) .*/\1/p' <<< "$help")
for c in $commands; do
  section koba.1 COMMANDS | grep -qE "^(\.BI? )?$c( |\$)" || fail "koba.1 has no entry for the command $c"
  for option in $("$build/koba" "$c" --help | sed -n 's/^  .*\(--[a-z-]*\).*/\1/p'); do
    section koba.1 OPTIONS | grep -qE -- "$option( |\"|\$)" || fail "koba.1 does not describe $c $option"
  done
done
for option in $(sed -n 's/^  \(-[^ ]*\).*/\1/p' <<< "$help" | tr ',' ' '); do
  section koba.1 OPTIONS | grep -qE -- "$option( |\"|\$)" || fail "koba.1 does not describe $option"
done
for group in $("$build/kobasort" --help | sed -n 's/^  \([A-Z]*\)  .*/\1/p') --check --help --version; do
  section kobasort.1 OPTIONS | grep -qE -- "$group( |\$)" || fail "kobasort.1 does not describe $group"
done
for page in koba.1 kobasort.1; do
  for code in 0 1 2; do
    section $page "EXIT STATUS" | grep -qx ".B $code" || fail "$page does not give exit status $code"
  done
done
echo "man pages: render cleanly and name every command and option"
