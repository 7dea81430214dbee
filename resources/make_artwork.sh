#!/usr/bin/env bash
# Regenerates all of Tradewick's artwork (icons, header logo, author picture,
# skin images) from nothing. Needs ImageMagick 6 and python3 (standard library
# only); python writes the two formats IM cannot lay out exactly: the 4-bpp ICO
# and the GIF with a full 256-entry table and index 0 transparent.
# Deterministic: running it twice yields identical bytes.
set -euo pipefail

cd "$(dirname "$0")"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
[[ -f $FONT ]] || { echo "missing font $FONT (apt-get install fonts-dejavu-core)" >&2; exit 1; }

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# Palette of the theme.
NAVY='#2E4A5C'
NAVY_LIGHT='#3F6378'
STEEL='#9AB6C2'
AMBER='#E8A33D'
AMBER_LIGHT='#FFD37E'
CREAM='#F3EEE4'

# png OUT ARGS...: convert ARGS into the RGBA PNG OUT, without timestamps or
# other chunks, so the bytes depend only on the pixels.
png() {
    local out=$1
    shift
    convert "$@" +repage -strip -define png:exclude-chunk=date,time,tIME "PNG32:$out"
}

# ss OUT W H MVG: draws MVG (coordinates in output pixels, 0..W along a row) at
# 8x and box-filters it down: exact area coverage, no 0.5 px bias of IM fills.
ss() {
    local out=$1 w=$2 h=$3 mvg=$4
    convert -size $((w * 8))x$((h * 8)) xc:none \
        -draw "affine 8,0,0,8,0,0 $mvg" -filter box -resize "${w}x${h}!" "PNG32:$out"
}

# mask OUT W H MVG: like ss but a grey mask (white = inside).
mask() {
    local out=$1 w=$2 h=$3 mvg=$4
    convert -size $((w * 8))x$((h * 8)) xc:black \
        -draw "affine 8,0,0,8,0,0 fill white stroke none $mvg" \
        -filter box -resize "${w}x${h}!" -colorspace gray "PNG:$out"
}

# fillmask OUT SRC MASK: SRC's colours with MASK as alpha (multiplied).
fillmask() {
    convert "$2" \( "$3" -alpha copy \) -compose DstIn -composite "PNG32:$1"
}

# stack OUT BASE LAYER...: composites layers over BASE in order.
stack() {
    local out=$1 base=$2
    shift 2
    local args=("$base")
    local l
    for l in "$@"; do args+=("$l" -compose over -composite); done
    convert "${args[@]}" "PNG32:$out"
}

# ---------------------------------------------------------------- icon ----
# Shopping bag with a "T" monogram and an amber flame rising from it like a
# wick. Designed on a 256 grid whose main edges sit on multiples of 8, so the
# 32 px rendering lands on whole pixels.
icon_body() {
    cat <<EOF
stroke-linejoin round stroke-linecap round
fill none stroke '$NAVY' stroke-width 16
path 'M 80,112 L 80,88 C 80,40 176,40 176,88 L 176,112'
stroke '$NAVY' stroke-width 16 fill '$NAVY'
polygon 48,104 208,104 216,232 40,232
stroke none fill '$NAVY_LIGHT'
polygon 41,96 215,96 217,128 39,128
fill '$CREAM'
roundrectangle 72,144 184,168 4,4
roundrectangle 112,144 144,216 4,4
fill '$AMBER'
path 'M 128,16 C 147,42 156,58 156,74 C 156,91 143,104 128,104 C 113,104 100,91 100,74 C 100,58 109,42 128,16 Z'
fill '$AMBER_LIGHT'
path 'M 128,52 C 137,64 142,72 142,81 C 142,90 136,96 128,96 C 120,96 114,90 114,81 C 114,72 119,64 128,52 Z'
EOF
}

# icon_png OUT N: the icon drawn at N x N, 8x supersampled.
icon_png() {
    local out=$1 n=$2
    local big=$((n * 8))
    local s
    s=$(python3 -c "print($big/256)")
    convert -size ${big}x${big} xc:none -draw "affine $s,0,0,$s,0,0 $(icon_body)" \
        -filter box -resize "${n}x${n}!" "PNG32:$out"
}

mkdir -p icons/hicolor
for n in 48 64 128 256; do
    mkdir -p "icons/hicolor/${n}x${n}/apps"
    icon_png "$T/icon$n.png" "$n"
    png "icons/hicolor/${n}x${n}/apps/tradewick.png" "$T/icon$n.png"
done

# 32 px: 16 colours with 1-bit transparency, shared by the ICO and the PNG.
# Colour 0 is black for the masked-out pixels; the 15 others are the theme
# colours plus the blends their anti-aliased edges need (navy/cream,
# navy/amber, amber/light amber, band/navy, band/amber).
ICON16=("$NAVY" "$NAVY_LIGHT" "$CREAM" "$AMBER" "$AMBER_LIGHT"
    '#5F737E' '#909CA0' '#C2C5C2' '#5C6054' '#8B764C' '#BA8D45'
    '#F4BB5E' '#36566A' '#94835A' '#697369')
pal_args=()
for c in "${ICON16[@]}"; do pal_args+=("xc:$c"); done
convert "${pal_args[@]}" +append "PNG:$T/icon16_palette.png"
icon_png "$T/icon32.png" 32
convert "$T/icon32.png" -alpha extract -threshold 50% -depth 8 "PGM:$T/icon32_mask.pgm"
convert "$T/icon32.png" -background "$NAVY" -alpha remove -alpha off \
    +dither -remap "$T/icon16_palette.png" -depth 8 "PPM:$T/icon32_rgb.ppm"
python3 - "$T/icon32_rgb.ppm" "$T/icon32_mask.pgm" tradewick.ico "$T/icon32_q.ppm" <<'PY'
import struct, sys

def read_pnm(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    magic, w, h, maxval = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    assert maxval == 255, path
    return magic, w, h, data[pos + 1:]

_, w, h, rgb = read_pnm(sys.argv[1])
_, mw, mh, alpha = read_pnm(sys.argv[2])
assert (w, h, mw, mh) == (32, 32, 32, 32)

palette = [(0, 0, 0)]
index = []
for i in range(w * h):
    if alpha[i] < 128:
        index.append(0)
        continue
    c = tuple(rgb[3 * i:3 * i + 3])
    if c not in palette:
        palette.append(c)
    index.append(palette.index(c))
assert len(palette) <= 16, len(palette)
palette += [(0, 0, 0)] * (16 - len(palette))

xor = bytearray()
andmask = bytearray()
for y in range(h - 1, -1, -1):  # DIB rows are bottom-up
    row = index[y * w:(y + 1) * w]
    xor += bytes((row[x] << 4) | row[x + 1] for x in range(0, w, 2))
    bits = 0
    for x in range(w):
        bits = (bits << 1) | (1 if alpha[y * w + x] < 128 else 0)
    andmask += struct.pack('>I', bits)

info = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 4, 0, len(xor) + len(andmask), 0, 0, 16, 0)
pal = b''.join(bytes((b, g, r, 0)) for (r, g, b) in palette)
image = info + pal + bytes(xor) + bytes(andmask)
header = struct.pack('<HHH', 0, 1, 1)
entry = struct.pack('<BBBBHHII', w, h, 16, 0, 1, 4, len(image), 6 + 16)
with open(sys.argv[3], 'wb') as f:
    f.write(header + entry + image)

# The exact 16-colour pixels again, for the 32 px PNG.
with open(sys.argv[4], 'wb') as f:
    f.write(b'P6\n32 32\n255\n' + b''.join(bytes(palette[i]) for i in index))
PY
mkdir -p icons/hicolor/32x32/apps
png icons/hicolor/32x32/apps/tradewick.png \
    "$T/icon32_q.ppm" "$T/icon32_mask.pgm" -alpha off -compose CopyOpacity -composite

# ---------------------------------------------------------------- logo ----
# 97 x 44: the icon beside "Trade" / "wick" stacked. Anti-aliased against the
# header colour, since that is what it is shown on; fully transparent pixels
# become GIF index 0.
LOGO_W=97
LOGO_H=44
convert -size $((LOGO_W * 8))x$((LOGO_H * 8)) xc:none \
    -draw "affine 1.25,0,0,1.25,-10,12 $(icon_body)" \
    -filter box -resize "${LOGO_W}x${LOGO_H}!" "PNG32:$T/logo_mark.png"
convert -size ${LOGO_W}x${LOGO_H} xc:none -font "$FONT" \
    -fill "$NAVY" -pointsize 17 -annotate +39+19 'Trade' \
    -fill '#B0680F' -pointsize 17 -annotate +46+38 'wick' \
    "PNG32:$T/logo_text.png"
stack "$T/logo.png" "$T/logo_mark.png" "$T/logo_text.png"
convert "$T/logo.png" -alpha extract -threshold 0 -depth 8 "PGM:$T/logo_mask.pgm"
convert "$T/logo.png" -background "$STEEL" -alpha remove -alpha off \
    +dither -colors 255 -depth 8 "PPM:$T/logo_rgb.ppm"
python3 - "$T/logo_rgb.ppm" "$T/logo_mask.pgm" logo.gif <<'PY'
import struct, sys

def read_pnm(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    return int(fields[1]), int(fields[2]), data[pos + 1:]

def lzw(indices, min_size=8):
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    out = bytearray()
    acc = nbits = 0

    def emit(code, size):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    table, nxt, size = {}, eoi + 1, min_size + 1
    emit(clear, size)
    prefix = indices[0]
    for k in indices[1:]:
        code = table.get((prefix, k))
        if code is not None:
            prefix = code
            continue
        emit(prefix, size)
        if nxt < 4096:
            table[(prefix, k)] = nxt
            if nxt == 1 << size:
                size += 1
            nxt += 1
        else:  # table full: start over
            emit(clear, size)
            table, nxt, size = {}, eoi + 1, min_size + 1
        prefix = k
    emit(prefix, size)
    emit(eoi, size)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)

w, h, rgb = read_pnm(sys.argv[1])
mw, mh, alpha = read_pnm(sys.argv[2])
assert (w, h) == (mw, mh) == (97, 44)

# Index 0 is the transparent one; it holds the header colour for viewers that
# ignore transparency. The others in order of first appearance, so the file
# depends only on the pixels.
palette = [(0x9A, 0xB6, 0xC2)]
lookup = {}
indices = []
for i in range(w * h):
    if alpha[i] == 0:
        indices.append(0)
        continue
    c = tuple(rgb[3 * i:3 * i + 3])
    if c not in lookup:
        lookup[c] = len(palette)
        palette.append(c)
    indices.append(lookup[c])
assert len(palette) <= 256, len(palette)
palette += [(0, 0, 0)] * (256 - len(palette))

data = lzw(indices)
blocks = b''.join(bytes([len(data[i:i + 255])]) + data[i:i + 255]
                  for i in range(0, len(data), 255))
gif = (b'GIF89a'
       + struct.pack('<HHBBB', w, h, 0xF7, 0, 0)  # global table of 256 entries
       + b''.join(bytes(c) for c in palette)
       + b'\x21\xF9\x04' + struct.pack('<BHB', 0x01, 0, 0) + b'\x00'  # index 0 transparent
       + b'\x2C' + struct.pack('<HHHHB', 0, 0, w, h, 0)  # the one image, no local table
       + b'\x08' + blocks + b'\x00'
       + b'\x3B')
open(sys.argv[3], 'wb').write(gif)
PY

# The GIF must decode back to exactly the pixels it was made from.
convert logo.gif -background "$STEEL" -alpha remove -alpha off -depth 8 "PPM:$T/logo_back.ppm"
convert "$T/logo_rgb.ppm" "$T/logo_mask.pgm" -alpha off -compose CopyOpacity -composite \
    -background "$STEEL" -alpha remove -alpha off -depth 8 "PPM:$T/logo_want.ppm"
cmp -s "$T/logo_back.ppm" "$T/logo_want.ppm" || { echo "logo.gif does not round-trip" >&2; exit 1; }

# -------------------------------------------------------------- author ----
# 160 x 120, 24-bit: an illustrated figure at a desk with a laptop and a
# Tradewick bag; no real person.
AW=160
AH=120
author_scene() {
    cat <<EOF
stroke none
fill '#BFD3DC' rectangle 0,0 160,120
fill '#D9E6EC' roundrectangle 108,12 148,48 3,3
fill '#EEF4F7' rectangle 111,15 127,30 rectangle 129,15 145,30
fill '#E4EEF2' rectangle 111,32 127,45 rectangle 129,32 145,45
fill '#AFC6D0' rectangle 0,84 160,88
fill '#E8D9C4' rectangle 18,10 40,36
fill '#C98B3A' roundrectangle 16,8 42,38 2,2
fill '#F3EEE4' rectangle 19,11 39,35
fill '#9AB6C2' polygon 19,35 26,24 31,29 35,22 39,29 39,35
fill '#E8A33D' circle 34,16 34,19
fill '#33505F' roundrectangle 42,56 98,120 16,16
fill '#E8A33D' roundrectangle 45,58 95,120 14,14
fill '#EACBA9' rectangle 65,50 75,60
fill '#D48F2C' polygon 62,58 78,58 70,69
fill '#EACBA9' polygon 64,58 76,58 70,65
fill '#EACBA9' ellipse 70,40 12,14 0,360
fill '#2E4A5C' path 'M 57,41 C 56,26 64,24 70,24 C 78,24 85,28 83,43 C 80,35 74,32 66,33 C 61,34 59,37 57,41 Z'
fill '#2E4A5C' rectangle 0,92 160,120
fill '#3F6378' rectangle 0,88 160,94
fill '#365A6E' rectangle 0,94 160,96
fill '#2A4455' rectangle 0,112 160,120
fill '#C9D6DC' polygon 48,68 92,68 94,89 46,89
fill '#DCE6EA' polygon 50,70 90,70 92,88 48,88
fill '#E8A33D' path 'M 70,73 C 72,76 73,77 73,79 C 73,81 72,82 70,82 C 68,82 67,81 67,79 C 67,77 68,76 70,73 Z'
fill '#AFC1C9' rectangle 38,88 102,90
fill '#F3EEE4' roundrectangle 20,74 30,88 2,2
fill none stroke '#F3EEE4' stroke-width 2 ellipse 30,80 3,4 -90,90
stroke none
EOF
}
convert -size $((AW * 4))x$((AH * 4)) xc:'#BFD3DC' \
    -draw "affine 4,0,0,4,0,0 $(author_scene)" \
    -draw "affine 0.5,0,0,0.5,440,232 $(icon_body)" \
    -filter box -resize "${AW}x${AH}!" -alpha off -type TrueColor "BMP3:author.bmp"

# ---------------------------------------------------------------- skin ----
mkdir -p skin
S=$T/skin
mkdir -p "$S"

# grad OUT W H TOP BOTTOM: vertical gradient.
grad() { convert -size "$2x$3" "gradient:$4-$5" "PNG32:$1"; }

# fade OUT IN W H TOP% BOTTOM%: IN with its alpha scaled by a vertical ramp.
fade() {
    convert "$2" \( -size "$3x$4" "gradient:gray($5%)-gray($6%)" -alpha copy \) \
        -compose DstIn -composite "PNG32:$1"
}

# face OUT W H R BORDER TOP BOTTOM LIGHT% SHADE% [INSET]: a rounded bevelled
# face of radius R: 1 px border, vertical gradient, a light inner rim fading
# downwards and a dark one fading upwards. INSET=1 swaps the rims (pressed).
face() {
    local out=$1 w=$2 h=$3 r=$4 border=$5 top=$6 bot=$7 light=$8 shade=$9 inset=${10:-0}
    local ri
    ri=$(python3 -c "print(max($r - 1, 0.5))")
    ss "$S/f_border.png" "$w" "$h" "fill '$border' roundrectangle 0,0 $w,$h $r,$r"
    grad "$S/f_grad.png" "$w" "$h" "$top" "$bot"
    mask "$S/f_inner.png" "$w" "$h" "roundrectangle 1,1 $((w - 1)),$((h - 1)) $ri,$ri"
    fillmask "$S/f_face.png" "$S/f_grad.png" "$S/f_inner.png"
    local rim far
    far=$(python3 -c "print($w - 1.5, $h - 1.5, sep=',')")
    rim="fill none stroke-width 1 roundrectangle 1.5,1.5 $far $ri,$ri"
    ss "$S/f_rim_w.png" "$w" "$h" "stroke white $rim"
    ss "$S/f_rim_d.png" "$w" "$h" "stroke '#1B3040' $rim"
    if [[ $inset == 1 ]]; then
        fade "$S/f_hi.png" "$S/f_rim_d.png" "$w" "$h" "$shade" 0
        fade "$S/f_lo.png" "$S/f_rim_w.png" "$w" "$h" 0 "$light"
    else
        fade "$S/f_hi.png" "$S/f_rim_w.png" "$w" "$h" "$light" 0
        fade "$S/f_lo.png" "$S/f_rim_d.png" "$w" "$h" 0 "$shade"
    fi
    stack "$out" "$S/f_border.png" "$S/f_face.png" "$S/f_hi.png" "$S/f_lo.png"
}

# Push button: normal, hover, pressed; 24 x 28 each, radius 4 (inside the
# 6 px slices), nothing but a vertical gradient in the middle.
face "$S/btn_n.png" 24 28 4 "$NAVY" '#D6E3E9' '#98B4C1' 85 30
face "$S/btn_h.png" 24 28 4 "$NAVY" '#EAF2F5' '#AFC7D2' 95 25
face "$S/btn_p.png" 24 28 4 "$NAVY" '#7F9DAB' '#A3BDC9' 40 55 1
png skin/galaxy-button.png "$S/btn_n.png" "$S/btn_h.png" "$S/btn_p.png" +append

# Scrollbar thumbs: a pill of radius 5 (inside the 5 px end slices); the
# vertical one is the horizontal one transposed, so its light rim is on the left.
face "$S/hslider.png" 83 13 5 "$NAVY" '#86A6B7' '#4F7085' 70 35
png skin/galaxy-h-slider.png "$S/hslider.png"
png skin/galaxy-v-slider.png "$S/hslider.png" -transpose

# Checkboxes: 17 x 17 cells, a 13 px box at (2,2); hover rings the box in
# amber, pressed sinks it; the bottom row adds a navy tick.
TICK="fill none stroke '$NAVY' stroke-width 2.2 stroke-linecap round stroke-linejoin round polyline 5.4,8.9 7.7,11.4 11.8,5.8"
ss "$S/tick.png" 17 17 "$TICK"
checkbox_cell() {
    local out=$1 border=$2 top=$3 bot=$4 inset=$5
    face "$S/cb_box.png" 13 13 2.5 "$border" "$top" "$bot" 90 20 "$inset"
    convert -size 17x17 xc:none "$S/cb_box.png" -geometry +2+2 -compose over -composite "PNG32:$out"
}
checkbox_cell "$S/cb_n.png" "$NAVY" '#FFFFFF' '#D5E2E8' 0
checkbox_cell "$S/cb_h.png" '#C9821F' '#FFFFFF' '#E6EEF2' 0
checkbox_cell "$S/cb_p.png" "$NAVY" '#B3C8D2' '#DCE6EB' 1
for st in n h p; do stack "$S/cb_${st}_on.png" "$S/cb_$st.png" "$S/tick.png"; done
convert "$S/cb_n.png" "$S/cb_h.png" "$S/cb_p.png" +append "PNG32:$S/cb_top.png"
convert "$S/cb_n_on.png" "$S/cb_h_on.png" "$S/cb_p_on.png" +append "PNG32:$S/cb_bot.png"
png skin/checkboxes.png "$S/cb_top.png" "$S/cb_bot.png" -append

# Radio buttons: 16 x 16 cells, a 14 px circle; off and on rows of normal,
# hover (amber ring), pressed (sunken), disabled (grey).
radio_cell() {
    local out=$1 border=$2 top=$3 bot=$4 light=$5 dot=$6
    ss "$S/rb_border.png" 16 16 "fill '$border' circle 8,8 15,8"
    grad "$S/rb_grad.png" 16 16 "$top" "$bot"
    mask "$S/rb_inner.png" 16 16 "circle 8,8 14,8"
    fillmask "$S/rb_face.png" "$S/rb_grad.png" "$S/rb_inner.png"
    ss "$S/rb_rim.png" 16 16 "fill none stroke white stroke-width 1 circle 8,8 13.5,8"
    fade "$S/rb_hi.png" "$S/rb_rim.png" 16 16 "$light" 0
    local layers=("$S/rb_face.png" "$S/rb_hi.png")
    if [[ $dot != none ]]; then
        ss "$S/rb_dot.png" 16 16 "fill '$dot' circle 8,8 11,8"
        layers+=("$S/rb_dot.png")
    fi
    stack "$out" "$S/rb_border.png" "${layers[@]}"
}
i=0
for dot in none "$NAVY"; do
    radio_cell "$S/rb_${i}n.png" "$NAVY" '#FFFFFF' '#D5E2E8' 90 "$dot"
    radio_cell "$S/rb_${i}h.png" '#C9821F' '#FFFFFF' '#E6EEF2' 95 "$dot"
    radio_cell "$S/rb_${i}p.png" "$NAVY" '#B3C8D2' '#DCE6EB' 0 "$dot"
    [[ $dot == none ]] && ddot=none || ddot='#8E9FA7'
    radio_cell "$S/rb_${i}d.png" '#8E9FA7' '#E3E8EA' '#D7DDE0' 40 "$ddot"
    convert "$S/rb_${i}n.png" "$S/rb_${i}h.png" "$S/rb_${i}p.png" "$S/rb_${i}d.png" +append \
        "PNG32:$S/rb_row$i.png"
    i=$((i + 1))
done
png skin/radiobuttons.png "$S/rb_row0.png" "$S/rb_row1.png" -append

# Panel: 316 x 167 with an 8 px bevelled border (navy outline, raised outer
# bevel, flat band, sunken groove) round a softly lit, faintly brushed middle
# (seeded noise stretched along the rows).
GW=316
GH=167
# ring colours from the outside in: top/left, bottom/right
RINGS=('#2E4A5C #2E4A5C' '#E2ECF0 #55727F' '#C8DAE2 #6C8896' '#B0C7D1 #819DAA'
    '#9AB6C2 #9AB6C2' '#6E8B99 #C6D8E0' '#86A2AF #B2C8D1' '#A0BAC6 #A0BAC6')
convert -size $((GW - 16))x$((GH - 16)) gradient:'#AAC3CE-#93AFBC' \
    \( -size $((GW / 8))x$((GH - 16)) xc:gray50 -seed 4242 +noise Uniform \
       -colorspace gray -filter triangle -resize "$((GW - 16))x$((GH - 16))!" \
       -level 30%,70% \) \
    -compose SoftLight -composite \
    "PNG32:$S/g_mid.png"
draw=""
for ((r = 0; r < 8; r++)); do
    read -r tl br <<<"${RINGS[$r]}"
    x2=$((GW - 1 - r))
    y2=$((GH - 1 - r))
    draw+=" fill '$br' rectangle $r,$y2 $x2,$y2 rectangle $x2,$r $x2,$y2"
    draw+=" fill '$tl' rectangle $r,$r $((x2 - 1)),$r rectangle $r,$r $r,$((y2 - 1))"
done
png skin/galaxy.png -size ${GW}x${GH} xc:"$STEEL" "$S/g_mid.png" -geometry +8+8 -composite \
    +antialias -draw "stroke none $draw"

# --------------------------------------------------------------- check ----
# The formats the program and the skin packer rely on, byte by byte.
python3 - <<'PY'
import struct, zlib

def check(cond, what):
    if not cond:
        raise SystemExit('make_artwork: ' + what)

ico = open('tradewick.ico', 'rb').read()
check(len(ico) == 766, 'tradewick.ico is not 766 bytes')
check(struct.unpack('<HHH', ico[:6]) == (0, 1, 1), 'tradewick.ico: not one icon image')
w, h, ncol, _, planes, bpp, size, off = struct.unpack('<BBBBHHII', ico[6:22])
check((w, h, ncol, bpp, size, off) == (32, 32, 16, 4, 744, 22), 'tradewick.ico: bad entry')
bi = struct.unpack('<IiiHHI', ico[22:42])
check(bi == (40, 32, 64, 1, 4, 0), 'tradewick.ico: bad BITMAPINFOHEADER')
print('tradewick.ico: 766 bytes, 1 image 32x32, 16 colours, 4 bpp, XOR 512 + AND 128')

gif = open('logo.gif', 'rb').read()
check(gif[:6] == b'GIF89a', 'logo.gif: not GIF89a')
w, h, packed = struct.unpack('<HHB', gif[6:11])
check((w, h) == (97, 44) and packed & 0x80 and packed & 7 == 7, 'logo.gif: size or table')
pos, frames, transparent = 13 + 768, 0, None
while gif[pos] != 0x3B:
    if gif[pos] == 0x21:
        label = gif[pos + 1]
        if label == 0xF9:
            flags, _, transparent = struct.unpack('<BHB', gif[pos + 3:pos + 7])
            check(flags & 1, 'logo.gif: no transparency flag')
        pos += 2
        while gif[pos]:
            pos += gif[pos] + 1
        pos += 1
    elif gif[pos] == 0x2C:
        frames += 1
        check(not gif[pos + 9] & 0x80, 'logo.gif: local colour table')
        pos += 11
        while gif[pos]:
            pos += gif[pos] + 1
        pos += 1
    else:
        raise SystemExit('make_artwork: logo.gif: unknown block')
check(frames == 1 and transparent == 0, 'logo.gif: frames or transparent index')
print(f'logo.gif: {len(gif)} bytes, GIF89a 97x44, 256-entry global table, 1 frame, index 0 transparent')

bmp = open('author.bmp', 'rb').read()
hdr = struct.unpack('<2sIHHIIiiHHI', bmp[:34])
check(hdr[0] == b'BM' and hdr[5] == 40 and hdr[6:11] == (160, 120, 1, 24, 0), 'author.bmp: header')
check(len(bmp) == 54 + 160 * 3 * 120, 'author.bmp: size')
print(f'author.bmp: {len(bmp)} bytes, 160x120, 24 bpp, BITMAPINFOHEADER, bottom-up')

def png_info(path):
    data = open(path, 'rb').read()
    check(data[:8] == b'\x89PNG\r\n\x1a\n' and data[12:16] == b'IHDR', path + ': not PNG')
    return struct.unpack('>IIBB', data[16:26])

sizes = {'skin/galaxy-button.png': (72, 28), 'skin/galaxy-h-slider.png': (83, 13),
         'skin/galaxy-v-slider.png': (13, 83), 'skin/checkboxes.png': (51, 34),
         'skin/radiobuttons.png': (64, 32), 'skin/galaxy.png': (316, 167)}
sizes.update({f'icons/hicolor/{n}x{n}/apps/tradewick.png': (n, n) for n in (32, 48, 64, 128, 256)})
for path, want in sizes.items():
    w, h, depth, ctype = png_info(path)
    check((w, h, depth, ctype) == want + (8, 6), f'{path}: {w}x{h} depth {depth} type {ctype}')
    print(f'{path}: {w}x{h}, 8-bit RGBA')
PY
