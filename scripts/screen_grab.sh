#!/usr/bin/env bash
# A picture of an X screen as a user sees it: the root window, then every viewable top-level
# window grabbed on its own and laid over it in stacking order. Without a compositing window
# manager a grab of the root alone shows dialogs and menus as black rectangles.
# Usage: screen_grab.sh DISPLAY OUT.png
set -euo pipefail
display=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

xwd -root -silent -display "$display" -out "$work/root.xwd"
args=("$work/root.xwd")
# xwininfo lists the children from the top of the stack down; they are laid bottom first.
mapfile -t ids < <(xwininfo -root -children -display "$display" |
  awk '/^ +0x[0-9a-f]+/ {print $1}' | tac)
n=0
for id in "${ids[@]}"; do
  info=$(xwininfo -id "$id" -display "$display" 2>/dev/null) || continue
  grep -q "Map State: IsViewable" <<<"$info" || continue
  x=$(awk -F: '/Absolute upper-left X/ {gsub(/ /, "", $2); print $2}' <<<"$info")
  y=$(awk -F: '/Absolute upper-left Y/ {gsub(/ /, "", $2); print $2}' <<<"$info")
  w=$(awk -F: '/^ +Width/ {gsub(/ /, "", $2); print $2}' <<<"$info")
  h=$(awk -F: '/^ +Height/ {gsub(/ /, "", $2); print $2}' <<<"$info")
  # Tiny helper windows (input-only, 1x1) add nothing.
  [ "${w:-0}" -gt 2 ] && [ "${h:-0}" -gt 2 ] || continue
  xwd -id "$id" -silent -display "$display" -out "$work/w$n.xwd" 2>/dev/null || continue
  args+=("$work/w$n.xwd" -geometry "+$x+$y" -composite)
  n=$((n + 1))
done
convert "${args[@]}" "$out"
