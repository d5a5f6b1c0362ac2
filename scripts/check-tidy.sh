#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the top of the tree) over every source file a build compiles,
# tests and benchmarks included, and fails on any finding.
#
#   scripts/check-tidy.sh [build-dir [file-pattern...]]
#
# The build folder defaults to build/, as scripts/test.sh makes it; build it first, since the
# window files need Qt's generated headers. Patterns (regular expressions on the source's path)
# check only the files they match, for a quick look at a change: `scripts/check-tidy.sh build
# http_server/`.
#
# clang cannot compile the client's GBK literals: GCC is told -fexec-charset=GB18030, and clang
# knows only UTF-8. The tools get a compile database of their own, in <build>/tools/, without the
# character-set flags, so they read the literals as the UTF-8 they are written in, which changes
# no finding. Files the build generates from what is not ours are left out: Qt's autogen output
# and the Duktape source copied from the Debian package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
tools="$build/tools"
mkdir -p "$tools"

python3 - "$build/compile_commands.json" "$tools/compile_commands.json" <<'PY'
import json, shlex, sys

source, target = sys.argv[1], sys.argv[2]
gcc_only = ("-finput-charset=", "-fexec-charset=")
not_ours = ("_autogen/", "/duktape/duktape.c")
with open(source) as f:
    commands = json.load(f)
kept = []
for entry in commands:
    if any(part in entry["file"] for part in not_ours):
        continue
    arguments = entry.pop("arguments", None) or shlex.split(entry.pop("command"))
    entry["arguments"] = [a for a in arguments if not a.startswith(gcc_only)]
    kept.append(entry)
with open(target, "w") as f:
    json.dump(kept, f, indent=1)
print(f"check-tidy: {len({entry['file'] for entry in kept})} source files "
      f"({len(commands) - len(kept)} generated ones left out)")
PY

# clang-tidy 16: Debian's default, 14, cannot read std::source_location in GCC 12's library.
# run-clang-tidy prints each command it runs; only the findings are worth reading.
set +e
run-clang-tidy-16 -clang-tidy-binary clang-tidy-16 -quiet -p "$tools" -j "$(nproc)" "$@" 2>&1 |
  grep -v -e '^clang-tidy-16 ' -e '^[0-9]* warnings\? generated\.$' -e '^Running clang-tidy'
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  echo "check-tidy: clang-tidy found the faults above" >&2
else
  echo "check-tidy: no finding"
fi
exit "$status"
