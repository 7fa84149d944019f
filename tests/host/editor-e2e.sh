#!/usr/bin/env bash
# The editor end to end, in a real window: the Standalone app on a virtual display of its own,
# driven with xdotool as a person would. It dismisses the first-run help with Esc, opens the preset
# menu, steps to a factory preset with the arrows beside the box, types "2k" into the HI CUT value
# box, steps the KEY group's ROOT and SCALE on by one each, rolls a pattern, takes it back with
# Ctrl-Z without clicking the canvas first, rolls again, stamps a shape and saves a user preset by
# typing its name over the one the dialog offers, then checks from outside: the preset file on disk
# (high cut, key, feedback, lines) and the screenshots (Roll changed the canvas, Ctrl-Z restored
# it). Then a preset change is undone and redone (canvas and preset box), a line-strip pitch change
# is undone and redone from the keyboard without losing the line, and the beat grid moves when the
# synced TIME offset is typed. The screenshots stay in the output folder for a person to look at.
#   usage: editor-e2e.sh STANDALONE_BINARY OUTPUT_FOLDER
# Exit 0: pass; 1: fail, with the step that failed named.
set -euo pipefail

app="$1" out="$2"
readonly preset_name="E2E Kick/Snare"        # a slash, so the file name is sanitised
readonly preset_file_name="E2E Kick_Snare.vellarinpreset"
readonly loaded_preset="Shimmer"             # the preset after the first-run preset
readonly loaded_feedback=0.26                # Shimmer's feedback; Roll leaves feedback alone
readonly typed_high_cut="2k" high_cut_hz=2000 # the value box reads the unit shorthand
# Shimmer is in C major; one step right on each stepper makes it C# minor.
readonly expected_root=1 expected_scale=2
readonly editor_w=1000 editor_h=834
readonly wait_seconds=30                     # bound on every wait; the machine may be busy
# Where the header's controls are centred at the default size, in editor coordinates.
readonly header_y=17 roll_x=596 shape_x=714 save_x=784
# The panel's top row (the panel starts 230 px above the bottom): HI CUT is the third knob, its
# value box at the knob's foot; the KEY group's ROOT and SCALE steppers end in a 20 px arrow
# that steps right.
readonly high_cut_box_x=520 high_cut_box_y=680 high_cut_box_w=60 high_cut_box_h=14
readonly key_strip_x=866 key_strip_w=124 root_y=648 scale_y=674 key_strip_h=22
readonly key_right_arrow_x=980

step="start"
log() { echo "editor-e2e: $*"; }
app_pid=""
fail() {
    local note=""
    [ -n "$app_pid" ] && ! running "$app_pid" && note=" (the Standalone is no longer running)"
    log "FAIL at step '$step': $*$note"
    exit 1
}

for tool in Xvfb xdotool import compare convert python3 md5sum; do
    command -v "$tool" > /dev/null || fail "$tool is missing; run scripts/setup.sh"
done
[ -x "$app" ] || fail "no Standalone binary at $app; build the VellarinFX_Standalone target"

mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.vellarinpreset "$out"/*.log
work="$(mktemp -d "${TMPDIR:-/tmp}/vellarin-e2e.XXXXXX")"

source "$(dirname "$0")/child-processes.sh"

cleanup() {
    local status=$?
    stop_children
    for f in "$work"/*.log; do
        [ -e "$f" ] || continue
        cp "$f" "$out/" 2> /dev/null || true
        [ "$status" -ne 0 ] && [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -n 20 "$f"; }
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Polls a condition every 0.1 s for up to $wait_seconds.
wait_for() {
    for _ in $(seq $((wait_seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# A display of our own: Xvfb picks a free number and reports it once it accepts connections.
: > "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
pids+=($!)
display_ready() { [ -s "$work/display" ] || ! running "${pids[0]}"; }
step="start the virtual display"
wait_for display_ready || true
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

# A fresh home: the first run happens (help overlay, flag file) and user presets land here.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
preset_dir="$HOME/Library/Audio/Presets/Tarnwick/Vellarin"

step="open the Standalone window"
"$app" > "$work/app.log" 2>&1 &
pids+=($!)
app_pid=$!
window="$(timeout "$wait_seconds" xdotool search --sync --onlyvisible --name '^Vellarin FX$' | head -n 1)" || true
[ -n "$window" ] || fail "no window named 'Vellarin FX' appeared (app running: $(running "$app_pid" && echo yes || echo no))"

# The window holds a title bar, maybe a notification bar (no audio input here) and the editor at
# its default size, all inside an even border: the editor sits border pixels in from the bottom
# right corner.
geometry_settled() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" -ge "$editor_w" ] && [ "$HEIGHT" -ge "$editor_h" ] || return 1
    local border=$(((WIDTH - editor_w) / 2))
    ex=$((X + border)) ey=$((Y + HEIGHT - border - editor_h))
}
wait_for geometry_settled || fail "the window never reached the editor's default size"

# Screen pixels and regions, read live from the display.
pixel() { import -silent -window root -crop "1x1+$1+$2" +repage -depth 8 rgb:- | od -An -tu1 | xargs; }
region_hash() { import -silent -window root -crop "$3x$4+$1+$2" +repage -depth 8 rgb:- | md5sum | cut -d' ' -f1; }
near() { # near "r g b" R G B TOLERANCE
    local r g b
    read -r r g b <<< "$1"
    (( ${r:-999} >= $2 - $5 && r <= $2 + $5 && g >= $3 - $5 && g <= $3 + $5 && b >= $4 - $5 && b <= $4 + $5 ))
}
# Editor coordinates to screen coordinates.
click_at() { xdotool mousemove --sync $((ex + $1)) $((ey + $2)) click 1; }
# Out of the way of every menu, so hovering never highlights an item.
park_mouse() { xdotool mousemove --sync $((ex + 70)) $((ey + 17)); }

shot_number=0
screenshot() {
    shot_number=$((shot_number + 1))
    local file
    file="$(printf '%s/%02d-%s.png' "$out" "$shot_number" "$1")"
    import -silent -window root "$file"
    last_shot="$file"
}

# The header, toolbar and canvas without the toast strip at its bottom: the toast fades on a timer.
readonly settle_w=$editor_w settle_h=$((126 + 440 - 60))
settled_hash=""
same_twice() {
    local h
    h="$(region_hash "$ex" "$ey" "$settle_w" "$settle_h")"
    [ "$h" = "$settled_hash" ] && return 0
    settled_hash="$h"
    return 1
}
wait_settled() { settled_hash=""; wait_for same_twice || fail "the window kept changing"; }
changed_since() { [ "$(region_hash "$@")" != "$reference" ]; }
# Clicks at X Y (editor coordinates) and waits until the region RX RY RW RH (editor coordinates)
# looks different, or fails with MESSAGE.
click_changes() { # click_changes X Y RX RY RW RH MESSAGE
    reference="$(region_hash $((ex + $3)) $((ey + $4)) "$5" "$6")"
    click_at "$1" "$2"
    park_mouse
    wait_for changed_since $((ex + $3)) $((ey + $4)) "$5" "$6" || fail "$7"
}

menu_open() { xdotool search --onlyvisible --name '^menu$' > /dev/null 2>&1; }
menu_closed() { ! menu_open; }

# The help overlay darkens the whole editor; without it the top-left corner is the background.
overlay_up() { local p; p="$(pixel $((ex + 1)) $((ey + 1)))"; near "$p" 2 2 3 4; }
background_showing() { local p; p="$(pixel $((ex + 1)) $((ey + 1)))"; near "$p" 16 16 20 4; }

step="first-run help overlay"
wait_for overlay_up || fail "the help overlay did not open on the first run (editor top-left pixel: $(pixel $((ex + 1)) $((ey + 1))))"
screenshot first-run-help
# The window takes the keyboard as a window manager would give it; the overlay then takes the
# keys itself, so Esc dismisses it.
xdotool windowfocus "$window" 2> /dev/null || true
xdotool key Escape
wait_for background_showing || fail "Esc did not dismiss the help overlay"
park_mouse
wait_settled
screenshot help-dismissed

step="open the preset menu"
readonly box_x=136 box_y=5 box_w=170 box_h=24
click_at $((box_x + box_w / 2)) $((box_y + box_h / 2))
park_mouse
wait_for menu_open || fail "the preset menu did not open"
screenshot preset-menu
xdotool key Escape
wait_for menu_closed || fail "the preset menu did not close on Esc"

step="step through the presets with the arrows"
# Next twice, then back once: the preset after the first-run preset.
readonly next_x=341 previous_x=319
for arrow_x in $next_x $next_x $previous_x; do
    reference="$(region_hash $((ex + box_x)) $((ey + box_y)) $box_w $box_h)"
    click_at $arrow_x $header_y
    park_mouse
    wait_for changed_since $((ex + box_x)) $((ey + box_y)) $box_w $box_h || fail "the preset box still shows the same preset"
done
wait_settled
screenshot preset-loaded

step="type a high cut with a unit into the HI CUT value box"
reference="$(region_hash $((ex + high_cut_box_x)) $((ey + high_cut_box_y)) $high_cut_box_w $high_cut_box_h)"
click_at $((high_cut_box_x + high_cut_box_w / 2)) $((high_cut_box_y + high_cut_box_h / 2))
wait_for changed_since $((ex + high_cut_box_x)) $((ey + high_cut_box_y)) $high_cut_box_w $high_cut_box_h || fail "the HI CUT value box did not open for typing"
xdotool type --delay 20 "$typed_high_cut"
screenshot high-cut-typed
xdotool key Return
park_mouse
wait_settled

step="step the key's ROOT and SCALE"
for row_y in $root_y $scale_y; do
    reference="$(region_hash $((ex + key_strip_x)) $((ey + row_y)) $key_strip_w $key_strip_h)"
    click_at $key_right_arrow_x $((row_y + key_strip_h / 2))
    park_mouse
    wait_for changed_since $((ex + key_strip_x)) $((ey + row_y)) $key_strip_w $key_strip_h || fail "the stepper at y $row_y still shows the same choice"
done
wait_settled
screenshot key-set
before_roll_shot="$last_shot"

step="click Roll"
readonly canvas_x=8 canvas_y=126 canvas_w=984 canvas_h=380 # the canvas above the toast strip
click_changes $roll_x $header_y $canvas_x $canvas_y $canvas_w $canvas_h "the canvas did not change after Roll"
wait_settled
screenshot rolled-first

step="undo the roll with Ctrl-Z, the canvas never clicked"
# The keyboard focus is wherever the Roll click left it; the editor still hands Ctrl-Z to the canvas.
# A faint grid band may repaint a shade apart, so the canvas is compared with a fuzz, not a hash.
# A part of the screen saved as a picture, and whether it still looks like a saved one to within
# 20 pixels (a faint grid band, a focused slider's thumb may repaint a shade apart).
crop() { import -silent -window root -crop "$3x$4+$((ex + $1))+$((ey + $2))" +repage "$5"; }
looks_like() { # looks_like X Y W H SAVED_PICTURE
    local n
    crop "$1" "$2" "$3" "$4" "$work/now.png"
    n="$(compare -metric AE -fuzz 10% "$5" "$work/now.png" null: 2>&1 || true)"
    n="${n%% *}"
    [[ "$n" =~ ^[0-9]+$ ]] && ((n <= 20))
}
canvas_crop() { crop $canvas_x $canvas_y $canvas_w $canvas_h "$1"; }
canvas_as() { looks_like $canvas_x $canvas_y $canvas_w $canvas_h "$1"; }
convert "$before_roll_shot" -crop "${canvas_w}x${canvas_h}+$((ex + canvas_x))+$((ey + canvas_y))" +repage "$work/canvas-before-roll.png"
xdotool key ctrl+z
wait_for canvas_as "$work/canvas-before-roll.png" || { screenshot not-undone; fail "the canvas did not return to its look before Roll"; }
wait_settled
screenshot roll-undone

step="roll again"
click_changes $roll_x $header_y $canvas_x $canvas_y $canvas_w $canvas_h "the canvas did not change after the second Roll"
wait_settled
screenshot rolled
roll_shot="$last_shot"

step="stamp the first shape from the Shape menu"
reference="$(region_hash $((ex + canvas_x)) $((ey + canvas_y)) $canvas_w $canvas_h)"
click_at $shape_x $header_y
park_mouse
wait_for menu_open || fail "the Shape menu did not open"
screenshot shape-menu
xdotool key Down
xdotool key Return
wait_for menu_closed || fail "the Shape menu did not close on Return"
wait_for changed_since $((ex + canvas_x)) $((ey + canvas_y)) $canvas_w $canvas_h || fail "the canvas did not change after the stamp"
wait_settled
screenshot stamped

step="save a user preset"
click_at $save_x $header_y
dialog="$(timeout "$wait_seconds" xdotool search --sync --onlyvisible --name '^Save User Preset$' | head -n 1)" || true
[ -n "$dialog" ] || fail "the Save User Preset dialog did not open"
# Keys go to the window with the input focus; make sure it is the dialog's.
[ "$(xdotool getwindowfocus)" = "$dialog" ] || xdotool windowfocus --sync "$dialog"
xdotool type --delay 20 "$preset_name"
screenshot name-typed
xdotool key Return
file_saved() { [ -f "$preset_dir/$preset_file_name" ]; }
dialog_closed() { ! xdotool search --onlyvisible --name '^Save User Preset$' > /dev/null 2>&1; }
wait_for file_saved || fail "no '$preset_file_name' in $preset_dir (found: $(ls "$preset_dir" 2> /dev/null | xargs))"
wait_for dialog_closed || fail "the dialog stayed open after Return"
wait_settled
screenshot saved
cp "$preset_dir/$preset_file_name" "$out/"

step="check the saved preset"
files="$(ls "$preset_dir")"
[ "$files" = "$preset_file_name" ] || fail "the preset folder holds '$files', not just '$preset_file_name'"
python3 - "$preset_dir/$preset_file_name" "$preset_name" "$loaded_feedback" "$loaded_preset" \
    "$high_cut_hz" "$expected_root" "$expected_scale" << 'EOF' || fail "the saved preset does not hold what was done (see above)"
import sys
import xml.etree.ElementTree as ET

path, typed_name, feedback, loaded = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
high_cut, root_index, scale_index = float(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7])
# The first stamp shape, relative to the canvas centre: the triangle.
stamp = [(-60, 40, 60, 40), (-60, 40, 0, -50), (60, 40, 0, -50)]
problems = []

root = ET.parse(path).getroot()
if root.tag != "VellarinUserPreset":
    problems.append(f"root element is {root.tag}")
if root.get("name") != typed_name:
    problems.append(f"name attribute is {root.get('name')!r}, not the typed {typed_name!r}")

params = {p.get("id"): float(p.get("value")) for p in root.iter("PARAM")}
if abs(params.get("feedback", -1.0) - feedback) > 0.001:
    problems.append(f"feedback is {params.get('feedback')}, not {feedback} as in {loaded}, the preset loaded")
if abs(params.get("highCut", -1.0) - high_cut) > 0.5:
    problems.append(f"highCut is {params.get('highCut')}, not the typed {high_cut}")
if params.get("scaleRoot") != root_index:
    problems.append(f"scaleRoot is {params.get('scaleRoot')}, not {root_index} after one step right")
if params.get("scaleType") != scale_index:
    problems.append(f"scaleType is {params.get('scaleType')}, not {scale_index} after one step right")

geometry = root.find("Geometry")
lines = geometry.findall("Line") if geometry is not None else []
n = len(stamp)
if len(lines) < n + 1:
    problems.append(f"{len(lines)} lines: expected Roll's pattern and then the {n} stamp lines")
else:
    w, h = float(geometry.get("canvasWidth")), float(geometry.get("canvasHeight"))
    stamped, rolled = lines[-n:], lines[:-n]
    groups = {int(l.get("groupId")) for l in stamped}
    if len(groups) != 1 or min(groups) <= 0:
        problems.append(f"the last {n} lines have group ids {sorted(groups)}, not one id above 0")
    elif any(int(l.get("groupId")) in groups for l in rolled):
        problems.append("an earlier line shares the stamp's group id")
    # A rolled pattern is one to four level lines outside any group.
    if not 1 <= len(rolled) <= 4:
        problems.append(f"{len(rolled)} lines before the stamp, not Roll's one to four")
    for line in rolled:
        if line.get("y1") != line.get("y2") or int(line.get("groupId")) != 0:
            problems.append(f"line before the stamp is not a level ungrouped Roll line: {line.attrib}")
    for line, (x1, y1, x2, y2) in zip(stamped, stamp):
        got = [float(line.get(k)) for k in ("x1", "y1", "x2", "y2")]
        want = [x1 + w / 2, y1 + h / 2, x2 + w / 2, y2 + h / 2]
        if any(abs(a - b) > 0.01 for a, b in zip(got, want)):
            problems.append(f"stamp line {got} is not {want}")

for p in problems:
    print("  " + p)
print(f"  {len(lines)} lines, feedback {params.get('feedback')}, highCut {params.get('highCut')}, "
      f"key {params.get('scaleRoot')}/{params.get('scaleType')}, name {root.get('name')!r}")
sys.exit(1 if problems else 0)
EOF

step="compare the canvas before and after Roll"
crop="${canvas_w}x${canvas_h}+$((ex + canvas_x))+$((ey + canvas_y))"
convert "$before_roll_shot" -crop "$crop" +repage "$work/before.png"
convert "$roll_shot" -crop "$crop" +repage "$work/after.png"
differing="$(compare -metric AE -fuzz 10% "$work/before.png" "$work/after.png" "$out/roll-difference.png" 2>&1 || true)"
differing="${differing%% *}"
[[ "$differing" =~ ^[0-9]+$ ]] || fail "compare gave no pixel count: $differing"
((differing >= 500)) || fail "only $differing canvas pixels differ before and after Roll"

region_is() { [ "$(region_hash "$1" "$2" "$3" "$4")" = "$5" ]; }
box_is() { region_is $((ex + box_x)) $((ey + box_y)) $box_w $box_h "$1"; }

step="a preset change is one undo step: Ctrl-Z brings back the canvas and the preset shown"
# A click on empty canvas clears the stamp's selection, as an undo does, so the two canvases
# compare; it also leaves an (empty) undo step of its own, which the preset change follows.
click_at 60 170
park_mouse
wait_settled
screenshot selection-cleared
canvas_crop "$work/canvas-stamped.png"
box_before="$(region_hash $((ex + box_x)) $((ey + box_y)) $box_w $box_h)"
click_changes $next_x $header_y $box_x $box_y $box_w $box_h "the next arrow did not change the preset"
wait_settled
screenshot next-preset
box_next="$(region_hash $((ex + box_x)) $((ey + box_y)) $box_w $box_h)"
xdotool key ctrl+z
wait_for canvas_as "$work/canvas-stamped.png" || { screenshot preset-not-undone; fail "Ctrl-Z did not bring back the canvas from before the preset change"; }
wait_for box_is "$box_before" || fail "after Ctrl-Z the box does not show the preset from before the change"
screenshot preset-change-undone
xdotool key ctrl+shift+z
wait_for box_is "$box_next" || fail "Ctrl-Shift-Z did not bring the next preset back"
wait_settled
screenshot preset-change-redone

step="a line-strip change is one undo step, undone and redone from the keyboard"
readonly clear_x=919
# The line strip's header names the selected line; its pitch slider's track starts at x 58, y 92.
readonly strip_x=8 strip_y=72 strip_w=984 strip_h=48 pitch_track_x=300 pitch_track_y=104
click_changes $clear_x $header_y $canvas_x $canvas_y $canvas_w $canvas_h "Clear All left the canvas as it was"
wait_settled
xdotool mousemove --sync $((ex + 300)) $((ey + 300)) mousedown 1 \
    mousemove --sync $((ex + 500)) $((ey + 320)) mousemove --sync $((ex + 700)) $((ey + 340)) mouseup 1
park_mouse
wait_settled
screenshot line-drawn
strip_crop() { crop $strip_x $strip_y $strip_w $strip_h "$1"; }
strip_as() { looks_like $strip_x $strip_y $strip_w $strip_h "$1"; }
strip_crop "$work/strip-drawn.png"
click_changes $pitch_track_x $pitch_track_y $strip_x $strip_y $strip_w $strip_h "a click on the pitch slider changed nothing (is the drawn line selected?)"
wait_settled
screenshot pitch-set
strip_crop "$work/strip-pitched.png"
# Undo and redo clear the selection, so the strip shows the line again after a click on its start.
select_line() { click_at 300 300; park_mouse; }
reference="$(region_hash $((ex + strip_x)) $((ey + strip_y)) $strip_w $strip_h)"
xdotool key ctrl+z
wait_for changed_since $((ex + strip_x)) $((ey + strip_y)) $strip_w $strip_h || { screenshot pitch-not-undone; fail "Ctrl-Z from the pitch slider did nothing"; }
# The strip greyed out under the keys; they must still work, without a click.
xdotool key ctrl+shift+z
sleep 0.5
select_line
wait_for strip_as "$work/strip-pitched.png" || { screenshot pitch-not-redone; fail "the keys went dead after the undo: Ctrl-Shift-Z did not bring the pitch back"; }
screenshot pitch-redone
xdotool key ctrl+z
sleep 0.5
select_line
wait_for strip_as "$work/strip-drawn.png" || { screenshot pitch-not-undone; fail "Ctrl-Z did not take back just the pitch: the line at 0 st is not there"; }
screenshot pitch-undone

step="the beat grid moves at once when the synced TIME offset changes"
# The next preset wrapped round to Quarter Echo, tempo-locked: TIME is the small fine knob right
# of the division stepper, its value box at its foot.
readonly fine_box_x=249 fine_box_y=677
reference="$(region_hash $((ex + canvas_x)) $((ey + canvas_y)) $canvas_w $canvas_h)"
click_at $fine_box_x $fine_box_y
xdotool type --delay 20 "+10%"
xdotool key Return
park_mouse
wait_for changed_since $((ex + canvas_x)) $((ey + canvas_y)) $canvas_w $canvas_h || { screenshot grid-still; fail "the grid did not move with TIME's offset"; }
wait_settled
screenshot grid-moved

running "$app_pid" || fail "the Standalone quit during the run"
log "PASS: '$preset_file_name' saved with the typed name, the typed high cut, the stepped key, $loaded_preset's feedback and the stamp after Roll's lines; Ctrl-Z undid a Roll; $differing canvas pixels changed on Roll; screenshots in $out"
