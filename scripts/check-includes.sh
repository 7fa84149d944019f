#!/usr/bin/env bash
# Fails when a folder under source/ includes a header from a folder above it in the layering,
# printing each such include with its file and line. Folders on one level may include each
# other; an include within a folder is always fine.
#   usage: scripts/check-includes.sh [SOURCE_DIR]   (default: the repository's source/)
set -euo pipefail

source_dir="${1:-$(cd "$(dirname "$0")/.." && pwd)/source}"

# Lowest first. A new folder must be placed here before anything in it is checked.
declare -A level=(
    [engine]=0
    [content]=1 [library]=1 [processor]=1
    [ui]=2
    [canvas]=3 [panel]=3
    [editor]=4
    [cli]=5
)

# The one sanctioned upward include: JUCE has the processor build its own editor in
# createEditor(), so the processor's source names the editor's class.
allowed=(
    "processor/AudioPluginProcessor.cpp editor/PluginEditor.h"
)

failures=0
report () # file, line, message
{
    echo "$1:$2: $3"
    failures=$((failures + 1))
}

cd "$source_dir"
while IFS= read -r file; do
    folder="${file%%/*}"
    if [[ -z "${level[$folder]+set}" ]]; then
        report "$file" 1 "folder '$folder' is not in the layer list of $(basename "$0")"
        continue
    fi

    while IFS=: read -r line header; do
        # "../x/y.h" and "x/y.h" both name folder x; a bare "y.h" is the file's own folder.
        path="${header#../}"
        path="${path#./}"
        [[ "$path" == */* ]] || continue
        target="${path%%/*}"
        [[ "$target" == "$folder" ]] && continue

        if [[ -z "${level[$target]+set}" ]]; then
            report "$file" "$line" "includes \"$header\" from folder '$target', which is not in the layer list"
        elif (( level[$target] > level[$folder] )); then
            exempt=false
            for pair in "${allowed[@]}"; do
                [[ "$pair" == "$file $target/${path#*/}" ]] && exempt=true
            done
            $exempt || report "$file" "$line" "includes \"$header\": $target is above $folder"
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" \
                 | sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)

if (( failures > 0 )); then
    echo "check-includes: $failures include(s) point up the layers (engine < content, library, processor < ui < canvas, panel < editor < cli)"
    exit 1
fi
echo "check-includes: every include points down the layers"
