#!/usr/bin/env bash
# Makes the fuzzer's seeds: small valid BMPs of every kind the reader takes, and small board
# files. Run by hand; the results are committed.
set -euo pipefail
cd "$(dirname "$0")/corpus"
src=$(mktemp --suffix=.png)
trap 'rm -f "$src"' EXIT
convert -size 7x20 gradient:'#c02040'-'#30b050' -rotate 90 -fill white -draw 'point 3,3' "$src"
convert "$src" -type TrueColor BMP3:bmp24.bmp
convert "$src" -type Palette -compress None BMP3:bmp8.bmp
convert "$src" -type Palette -compress RLE BMP3:rle8.bmp
convert "$src" -colors 4 -compress None BMP3:bmp4.bmp
convert "$src" -monochrome BMP3:bmp1.bmp
convert "$src" -define bmp:subtype=RGB565 BMP:bmp16.bmp
convert "$src" -alpha on BMP:bmp32.bmp
cp ../../tests/fixtures/other-tools.wbf board-other-tools.wbf
python3 - <<'PY'
import struct, zlib
def board(pictures, name, lengths=None):
    area = b''
    for i, p in enumerate(pictures):
        n = len(p) if lengths is None else lengths[i]
        area += b'Bitmap' + struct.pack('<i', n) + p
    open(name, 'wb').write(struct.pack('<i', len(area)) + zlib.compress(area, 9))
bmp24, bmp8, rle8 = (open(n, 'rb').read() for n in ('bmp24.bmp', 'bmp8.bmp', 'rle8.bmp'))
# RLE4 by hand: 4 x 2, a run, a literal group, end of line, end of picture.
pal = b''.join(bytes([b, g, r, 0]) for r, g, b in [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)] + [(0, 0, 0)] * 12)
rle = bytes([3, 0x12, 0, 0, 0, 3, 0x32, 0x10, 0, 1])
info = struct.pack('<IiiHHIIiiII', 40, 4, 2, 1, 4, 2, len(rle), 0, 0, 16, 0)
rle4 = b'BM' + struct.pack('<IHHI', 14 + 40 + len(pal) + len(rle), 0, 0, 14 + 40 + len(pal)) + info + pal + rle
open('rle4.bmp', 'wb').write(rle4)
board([bmp24, b'', rle8], 'board-three-records.wbf')
board([bmp8, rle4], 'board-palettes.wbf')
board([b''], 'board-empty-page.wbf')
# Past the fuzzer's small limits: nine pages; five pictures of 256 x 256, RLE8 with only an end mark.
board([open('bmp1.bmp', 'rb').read()] * 9, 'board-nine-pages.wbf')
big = struct.pack('<IiiHHIIiiII', 40, 256, 256, 1, 8, 1, 2, 0, 0, 1, 0)
big = b'BM' + struct.pack('<IHHI', 14 + 40 + 4 + 2, 0, 0, 14 + 40 + 4) + big + bytes([255, 255, 255, 0, 0, 1])
board([big] * 5, 'board-many-pixels.wbf')
# Bare records count as pages: nine of them before a picture, past the fuzzer's eight pages.
board([b''] * 9 + [open('bmp1.bmp', 'rb').read()], 'board-bare-records.wbf')
# A file without a page: four zero bytes and more.
open('board-no-page.wbf', 'wb').write(b'\0\0\0\0' + zlib.compress(b'Bitmap\0\0\0\0', 9))
PY
