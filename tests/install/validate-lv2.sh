#!/bin/sh
# Validates the built LV2 bundle's description and presets against LV2's own
# vocabulary (the Turtle files of Debian's lv2-dev) with sord_validate: every class, property and
# value the bundle uses must be defined there or in the bundle, and fit its domain and range.
# One kind of report is expected and allowed: "lv2:portProperty lv2:enumeration" on a choice
# parameter, which hosts read although LV2 defines port properties for ports only
# (see tools/lv2-tidy-description.sh). Usage: validate-lv2.sh BUNDLE
set -eu
bundle="$1"
vocabulary=$(dpkg -L lv2-dev | grep '\.ttl$')
sord_validate $vocabulary "$bundle"/*.ttl "$bundle"/presets/*.ttl 2>&1 | awk '
    function settle() {
        if (record == "") return
        if (record ~ /^error: Subject not in domain <http:\/\/lv2plug.in\/ns\/lv2core#Port>\n.*\n *http:\/\/lv2plug.in\/ns\/lv2core#portProperty\n *http:\/\/lv2plug.in\/ns\/lv2core#enumeration$/)
            allowed++
        else {
            print record
            others++
        }
        record = ""
    }
    /^error: / { settle(); record = $0; next }
    /^ / && record != "" { record = record "\n" $0; next }
    { settle(); summary = $0 }
    END {
        settle()
        print summary
        printf "%d errors, apart from %d enumeration hints on choice parameters\n", others, allowed
        exit others > 0
    }'
