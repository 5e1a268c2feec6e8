#!/bin/sh
# Corrects the LV2 description (dsp.ttl and ui.ttl) that the framework generates into the bundle,
# so that hosts read it as meant and sord_validate finds nothing wrong in it. Usage:
#   lv2-tidy-description.sh [--scale-points] BUNDLE
#
# dsp.ttl:
# - Empty maintainer links: with no vendor website or e-mail the framework writes "<>", which an
#   LV2 host resolves to the description file itself and shows as the vendor's address. Such
#   lines are dropped.
# - The plug-in is also typed a doap:Project, the class of the maintainer and release that the
#   framework gives it.
# - "lv2:portProperty lv2:enumeration" stays on the two choice parameters although LV2
#   defines port properties for ports only: hosts read it there (the framework's own
#   LV2 host shows the choices' names only with it), and LV2 has no other way to
#   say that a parameter's scale points are its only values.
# - The state keys that the framework's wrapper saves under the plug-in's URI (the state blob,
#   and the program in the manifest's default preset) are described, as every property must be.
# - Choice scale points (--scale-points, for JUCE 7.0.5 only; JUCE 8 writes them right): that
#   framework writes each choice's points on a 0-to-1 scale while the parameter's range, and the
#   values that the plug-in takes, run from 0 to N-1, so an LV2 host would name the wrong item for
#   every value but the first. A parameter whose N points match an N-step range of whole numbers
#   gets the values min, min+1, ... instead; everything else is left as it was.
#
# ui.ttl: the UI lists ui:noUserResize (a feature) among its extension data and opts:interface
# (extension data) among its optional features; each is dropped from the list it does not belong
# to and stays in the other.
set -eu
scale_points=0
[ "$1" = --scale-points ] && { scale_points=1; shift; }
dsp="$1/dsp.ttl"
ui="$1/ui.ttl"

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
{
    sub(/\n\ta lv2:Plugin ;/, "\n\ta lv2:Plugin , doap:Project ;")
    gsub(/\n[ \t]*foaf:(homepage|mbox) <> ;/, ""); print
}' "$dsp" > "$dsp.tmp"
cat >> "$dsp.tmp" << 'EOF'
plug:StateString
	a rdf:Property ;
	rdfs:label "Plug-in state" ;
	rdfs:comment "The plug-in's whole state, as the framework's wrapper saves it: a state blob in the framework's base64 form." ;
	rdfs:range xsd:string .

plug:Program
	a rdf:Property ;
	rdfs:label "Program" ;
	rdfs:comment "The index of the plug-in's current program." ;
	rdfs:range xsd:int .
EOF
mv "$dsp.tmp" "$dsp"

# One object a line, each list ending with ";" or "." after its last object: a dropped last object
# hands its ending to the one before it.
awk 'function flush() { if (holding) print held; holding = 0 }
{
    item = $0; sub(/^[ \t]+/, "", item)
    if (item ~ /^[A-Za-z0-9]+:[A-Za-z]+$/) predicate = item
    misplaced = (predicate == "lv2:extensionData" && item ~ /^ui:noUserResize [,;]$/) \
             || (predicate == "lv2:optionalFeature" && item ~ /^opts:interface [,;]$/)
    if (item ~ /[;.]$/) predicate = ""
    if (misplaced) { if (item ~ /;$/) sub(/ ,$/, " ;", held); next }
    flush(); held = $0; holding = 1
}
END { flush() }' "$ui" > "$ui.tmp"
mv "$ui.tmp" "$ui"
