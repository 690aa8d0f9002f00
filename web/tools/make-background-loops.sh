#!/usr/bin/env bash
# Renders the 24 background loops (short, muted, 320x180 VP9 WebM) from ffmpeg's own
# generated sources; each map value gets its own colour and pattern. Needs Debian's ffmpeg.
# Run by hand when the loops change; the results are committed.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/public/workshop"
mkdir -p "$out"
values=(ancient cs2_ancient_t anubis cs2_anubis_a cs2_anubis_ct cs2_anubis_water apollo blacksite cbble chlorine
        county engage guard cs2_inferno_a cs2_inferno_caverna mutiny nuke cs2_nuke_outside cs2_overpass_monster
        sirocco sirocco_night swamp cs2_train vertigo)
patterns=("gradients=s=320x180:c0=0x0b2a4a:c1=0x14b8a6:speed=0.02" "cellauto=s=320x180:rule=110" "life=s=320x180:mold=10:r=12")
i=0
for v in "${values[@]}"; do
  hue=$(( (i * 15) % 360 ))
  src=${patterns[$((i % 3))]}
  ffmpeg -loglevel error -y -f lavfi -i "${src}:rate=12" -t 4 \
    -vf "format=yuv420p,hue=h=${hue}:s=1.2,gblur=sigma=2" -an \
    -c:v libvpx-vp9 -b:v 60k -deadline good -row-mt 1 "$out/bg-$v.webm"
  i=$((i + 1))
done
ls -la "$out"
