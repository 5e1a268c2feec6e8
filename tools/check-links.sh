#!/usr/bin/env bash
# Checks every relative link in the project's Markdown documents (README.md and docs/*.md): the
# file it names must exist, and a "#anchor" part must name a heading of that file, by GitHub's
# rule (lower case, spaces to hyphens, punctuation dropped, "-1", "-2", ... after a repeated
# heading). Links with a scheme (https:, mailto:) are left alone; links inside code (fenced blocks
# and `spans`) are not links. Prints each broken link as FILE:LINE and exits non-zero if there is
# one. Bash and awk only; the test suite runs it as DocumentLinks.
# Usage: tools/check-links.sh [SOURCE-FOLDER] [FILE.md...]   (default: this checkout, README.md docs/*.md)
set -euo pipefail
export LC_ALL=C

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
shift || true
cd "$root"
if [ $# -gt 0 ]; then
    files=("$@")
else
    files=(README.md docs/*.md)
fi
for file in "${files[@]}"; do
    [ -f "$file" ] || { echo "check-links: no document $root/$file" >&2; exit 1; }
done

# FILE LINE TARGET, tab-separated, for every inline link and image outside code. The target is
# what stands between "](" and the closing parenthesis, without an optional title; a link's text
# may run over several lines, its target may not.
links_of() { # file
    awk '
        function scan(text,    i, c, run, rest, end, target) {
            i = 1
            while (i <= length(text)) {
                c = substr(text, i, 1)
                if (c == "`") {
                    run = 0
                    while (substr(text, i + run, 1) == "`") run++
                    if (ticks == 0) ticks = run
                    else if (run == ticks) ticks = 0
                    i += run
                    continue
                }
                if (ticks == 0 && substr(text, i, 2) == "](") {
                    rest = substr(text, i + 2)
                    end = index(rest, ")")
                    if (end > 0) {
                        target = substr(rest, 1, end - 1)
                        sub(/^ *</, "", target); sub(/>.*$/, "", target)
                        sub(/^ +/, "", target); sub(/ .*$/, "", target)
                        printf "%s\t%d\t%s\n", FILENAME, FNR, target
                        i += end + 1
                        continue
                    }
                }
                i++
            }
        }
        /^ *(```|~~~)/ { fenced = !fenced; next }
        fenced { next }
        /^[ \t]*$/ { ticks = 0; next }
        { scan($0) }
    ' "$1"
}

# The anchors of a document's headings, one a line, by GitHub's rule.
anchors_of() { # file
    awk '
        /^ *(```|~~~)/ { fenced = !fenced; next }
        fenced { next }
        /^#+ / {
            heading = $0
            sub(/^#+ +/, "", heading); sub(/ +#+ *$/, "", heading); sub(/ +$/, "", heading)
            heading = tolower(heading)
            gsub(/[^a-z0-9 _-]/, "", heading)
            gsub(/ /, "-", heading)
            if (heading in seen) { seen[heading]++; print heading "-" seen[heading] }
            else { seen[heading] = 0; print heading }
        }
    ' "$1"
}

list="$(mktemp)"
trap 'rm -f "$list"' EXIT
for file in "${files[@]}"; do
    links_of "$file" >> "$list"
done

broken=0
checked=0
while IFS=$'\t' read -r file line target; do
    case "$target" in
        '' ) echo "$file:$line: empty link target"; broken=$((broken + 1)); continue ;;
        [a-zA-Z]*:* ) continue ;; # https:, mailto: and the like
    esac
    checked=$((checked + 1))
    path="${target%%#*}"
    anchor=""
    [ "$path" != "$target" ] && anchor="${target#*#}"
    if [ -z "$path" ]; then
        resolved="$file"
    else
        case "$path" in
            /* ) resolved=".$path" ;;
            * ) resolved="$(dirname "$file")/$path" ;;
        esac
    fi
    if [ ! -e "$resolved" ]; then
        echo "$file:$line: link to $target: no file $resolved"
        broken=$((broken + 1))
        continue
    fi
    if [ -n "$anchor" ]; then
        case "$resolved" in
            *.md )
                if ! anchors_of "$resolved" | grep -qxF -- "$anchor"; then
                    echo "$file:$line: link to $target: no heading with the anchor #$anchor in $resolved"
                    broken=$((broken + 1))
                fi ;;
            * )
                echo "$file:$line: link to $target: an anchor in a file that is not Markdown"
                broken=$((broken + 1)) ;;
        esac
    fi
done < "$list"

if [ "$broken" -gt 0 ]; then
    echo "check-links: $broken broken of $checked links in ${#files[@]} documents"
    exit 1
fi
if [ "$checked" -eq 0 ]; then
    echo "check-links: no relative link found in ${#files[@]} documents: nothing was checked"
    exit 1
fi
echo "check-links: all $checked relative links in ${#files[@]} documents resolve"
