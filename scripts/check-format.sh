#!/usr/bin/env bash
# Fails when a C++ file of the project is not laid out as .clang-format says.
# Run `clang-format-14 -i --style=file FILE` on what it names.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o -path ./build-sanitized -prune -o \
        \( -name '*.cpp' -o -name '*.h' \) -type f -print)
fi
clang-format-14 --style=file --dry-run -Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
