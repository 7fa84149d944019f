#!/usr/bin/env bash
# Fails when a folder under source/ includes a header from a folder above it in the layering,
# printing each such include with its file and line. Folders on one level may include each
# other; an include within a folder is always fine.
#   usage: scripts/check-includes.sh [SOURCE_DIR]   (default: the repository's source/)
set -euo pipefail

source_dir="${1:-$(cd "$(dirname "$0")/.." && pwd)/source}"
shown_dir="${1:-source}" # how the reports name the folder
cd "$source_dir"

# Lowest first. A new folder must be placed here before the check passes.
layers="engine=0 content=1 library=1 processor=1 ui=2 canvas=3 panel=3 editor=4 cli=5 standalone=5"

# Every source file, with a placeholder line so that a file without includes is still seen (and
# every folder known before the includes are read). Angle-bracket includes count as well when
# they name one of our folders; any other (<vector>, <juce_core/juce_core.h>) is not ours.
{
    find . -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%P:0:\n'
    grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' . \
        | sed -E 's|^\./||' || true
} | awk -v layers="$layers" -v script="$(basename "$0")" -v shown="${shown_dir%/}" '
BEGIN {
    n = split(layers, pairs, " ")
    for (i = 1; i <= n; ++i) { split(pairs[i], kv, "="); level[kv[1]] = kv[2] }
}
{
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2)
    line = rest; sub(/:.*/, "", line)
    folder = file; sub(/\/.*/, "", folder)

    if (line == 0) {
        if (index(file, "/") > 0) ours[folder] = 1
        if (!(folder in level) && !(folder in reported)) {
            print shown "/" file ":1: folder \"" folder "\" is not in the layer list of " script
            reported[folder] = 1; ++failures
        }
        next
    }
    if (!(folder in level)) next

    directive = rest; sub(/^[^#]*#[[:space:]]*include[[:space:]]*/, "", directive)
    angled = substr(directive, 1, 1) == "<"
    header = directive
    if (angled) { sub(/^</, "", header); sub(/>.*/, "", header) }
    else { sub(/^"/, "", header); sub(/".*/, "", header) }
    # "../x/y.h" and "x/y.h" both name folder x; a bare "y.h" is the file'"'"'s own folder.
    path = header; sub(/^\.\.\//, "", path); sub(/^\.\//, "", path)
    if (index(path, "/") == 0) next
    target = path; sub(/\/.*/, "", target)
    if (target == folder) next
    if (angled && !(target in level) && !(target in ours)) next
    if (angled) header = "<" header ">"; else header = "\"" header "\""

    if (!(target in level))
        problem = "from folder \"" target "\", which is not in the layer list"
    else if (level[target] > level[folder])
        problem = target " is above " folder
    else
        next
    print shown "/" file ":" line ": includes " header ": " problem
    ++failures
}
END {
    if (failures > 0) {
        print "check-includes: " failures " include(s) break the layers (engine < content, library, processor < ui < canvas, panel < editor < cli, standalone)"
        exit 1
    }
    print "check-includes: every include points down the layers"
}'
