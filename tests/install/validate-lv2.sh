#!/bin/sh
# Validates the built LV2 bundle's description and presets against the LV2 specification's own
# vocabulary (the Turtle files of Debian's lv2-dev) with sord_validate: every class, property and
# value the bundle uses must be defined there or in the bundle, and fit its domain and range.
# Usage: validate-lv2.sh BUNDLE
set -eu
bundle="$1"
specification=$(dpkg -L lv2-dev | grep '\.ttl$')
report=$(sord_validate $specification "$bundle"/*.ttl "$bundle"/presets/*.ttl 2>&1) || {
    echo "$report"
    exit 1
}
echo "$report" | tail -n 1
