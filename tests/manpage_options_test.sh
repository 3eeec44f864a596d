#!/bin/bash
# Runs fish's own manual-page parser (what fish uses to build completions for a command that has
# none) on a built page and checks that it finds exactly the program's options: running text must
# not hold a word that looks like one.
# Usage: manpage_options_test.sh PAGE OPTION...
#        manpage_options_test.sh PAGE --options-of COMMAND_WORDS_PROGRAM (the options of its table)
set -euo pipefail
page=$1
shift
if [ "${1:-}" = --options-of ]; then
  # shellcheck disable=SC2046
  set -- $("$2" | sed -n 's/^options: //p')
fi
parser=/usr/share/fish/tools/create_manpage_completions.py
found=$(python3 "$parser" --stdout "$page" | sed -n 's/^complete -c [^ ]*//p' | sed -E "s/ -d .*//" |
  grep -oE -- '-[slo] [^ ]+' | sed -E 's/^-s /-/; s/^-l /--/; s/^-o /-/' | sort | tr '\n' ' ')
wanted=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
if [ "$found" != "$wanted" ]; then
  echo "FAIL: fish finds '$found' in $page, wanted '$wanted'"
  exit 1
fi
echo "fish finds only the real options in $(basename "$page"): $found"
