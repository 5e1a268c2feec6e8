#!/bin/sh
# Corrects the LV2 description (dsp.ttl) that the framework generates. Usage:
#   lv2-tidy-description.sh [--scale-points] dsp.ttl
#
# Empty maintainer links: with no vendor website or e-mail the framework writes "<>", which an
# LV2 host resolves to the description file itself and shows as the vendor's address. Such lines
# are dropped.
#
# Choice scale points (--scale-points, for JUCE 7.0.5 only; JUCE 8 writes them right): that
# framework writes each choice's points on a 0-to-1 scale while the parameter's range, and the
# values that the plug-in takes, run from 0 to N-1, so an LV2 host would name the wrong item for
# every value but the first. A parameter whose N points match an N-step range of whole numbers
# gets the values min, min+1, ... instead; everything else is left as it was.
set -eu
scale_points=0
[ "$1" = --scale-points ] && { scale_points=1; shift; }
ttl="$1"

awk -v scale_points="$scale_points" 'BEGIN { RS = ""; ORS = "\n\n" }
function number_after(label,   found) {
    if (!match($0, label " -?[0-9.]+")) return "none"
    found = substr($0, RSTART + length(label) + 1, RLENGTH - length(label) - 1)
    return found + 0
}
scale_points && /lv2:enumeration/ && /lv2:scalePoint/ {
    low = number_after("lv2:minimum"); high = number_after("lv2:maximum")
    points = gsub(/rdf:value /, "&")
    if (low != "none" && high != "none" && low == int(low) && high == int(high) && points == high - low + 1 && points > 2) {
        rest = $0; out = ""; k = 0
        while (match(rest, /rdf:value [-0-9.e]+/)) {
            out = out substr(rest, 1, RSTART - 1) "rdf:value " (low + k)
            rest = substr(rest, RSTART + RLENGTH); k++
        }
        $0 = out rest
    }
}
{ gsub(/\n[ \t]*foaf:(homepage|mbox) <> ;/, ""); print }' "$ttl" > "$ttl.tmp"
mv "$ttl.tmp" "$ttl"
