#!/usr/bin/env bash
# Writes the parts of the manual page and the bash completion that
# cvkeys-cli makes from its tables of steps and options. A test checks that
# the files in the tree are what the tool makes.
#   scripts/update-cli-docs.sh [path/to/cvkeys-cli]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/default/cvkeys-cli}
[[ -x $cli ]] || { echo "update-cli-docs: build cvkeys-cli first ($cli)" >&2; exit 2; }
"$cli" --print-completion >"$root/res/completion/cvkeys-cli"
man=$root/docs/man/cvkeys-cli.1
python3 - "$man" "$("$cli" --print-manual-steps)" <<'PY'
import sys
path, block = sys.argv[1], sys.argv[2]
text = open(path).read()
begin = text.index('.\\" BEGIN cvkeys-cli --print-manual-steps')
begin = text.index('\n', begin) + 1
end = text.index('.\\" END cvkeys-cli --print-manual-steps')
open(path, 'w').write(text[:begin] + block.rstrip('\n') + '\n' + text[end:])
PY
echo "update-cli-docs: wrote res/completion/cvkeys-cli and the steps of docs/man/cvkeys-cli.1"
