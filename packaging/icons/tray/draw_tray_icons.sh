#!/bin/bash
# Draws the tray artwork with ImageMagick: a stopwatch with a dark face, so
# the white hand reads on light and dark panels alike, and a thin dark rim so
# the light ring of the idle image shows on light panels. idle.png has a grey
# ring; frame0..3.png have an orange ring and the hand at 12, 3, 6 and 9
# o'clock. Drawn at 176 px and scaled to 44 × 44 RGBA.
#   packaging/icons/tray/draw_tray_icons.sh   (writes into its own folder)
set -eu
cd "$(dirname "$0")"

draw() {
  local name=$1 ring=$2 angle=$3
  local cx=88 cy=98 len=44 hx hy
  hx=$(python3 -c "import math; print(round($cx + $len * math.sin(math.radians($angle)), 2))")
  hy=$(python3 -c "import math; print(round($cy - $len * math.cos(math.radians($angle)), 2))")
  convert -size 176x176 xc:none \
    -fill 'rgba(16,18,24,0.55)' -stroke none \
      -draw "roundrectangle 70,0 106,26 6,6" -draw "circle $cx,$cy $cx,$((cy - 78))" \
    -fill "$ring" \
      -draw "roundrectangle 74,4 102,20 4,4" -draw "rectangle 81,16 95,32" \
      -draw "circle $cx,$cy $cx,$((cy - 74))" \
    -fill 'rgb(36,40,50)' -draw "circle $cx,$cy $cx,$((cy - 60))" \
    -stroke white -strokewidth 13 -draw "line $cx,$cy $hx,$hy" \
    -stroke none -fill white -draw "circle $hx,$hy $hx,$(python3 -c "print($hy - 6.5)")" \
    -draw "circle $cx,$cy $cx,$((cy - 7))" \
    -filter Lanczos -resize 44x44 -strip PNG32:"$name.png"
}

draw idle 'rgb(216,222,233)' 0
draw frame0 'rgb(255,138,61)' 0
draw frame1 'rgb(255,138,61)' 90
draw frame2 'rgb(255,138,61)' 180
draw frame3 'rgb(255,138,61)' 270
