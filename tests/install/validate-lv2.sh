#!/bin/sh
# Validates the built LV2 bundle's description and presets against LV2's own vocabulary (the
# Turtle files of Debian's lv2-dev) with sord_validate: every class, property and value the bundle
# uses must be defined there or in the bundle, and fit its domain and range. Any error fails.
# Usage: validate-lv2.sh BUNDLE
set -eu
bundle="$1"
vocabulary=$(dpkg -L lv2-dev | grep '\.ttl$')
report=$(sord_validate $vocabulary "$bundle"/*.ttl "$bundle"/presets/*.ttl 2>&1)
echo "$report"
echo "$report" | grep -q "^Found 0 errors"
