#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Kurvan developers
# SPDX-License-Identifier: MIT
# Every relative link and picture in README.md and docs/*.md, inline
# ([text](target), ![text](target)) or as a reference ([label]: target), must
# name a file or folder that exists, taken from the folder of the file that
# links. Addresses with a scheme (https:, mailto:) and links within the page
# (#...) are not checked.
# Usage: check_links.sh <source dir>
set -eu
root=$(cd "$1" && pwd)
checked=0 broken=0
for file in "$root/README.md" "$root"/docs/*.md; do
    [ -f "$file" ] || continue
    dir=$(dirname "$file")
    links=$( { grep -o '\]([^)]*)' "$file" | sed 's/^](//; s/)$//'
               grep -o '^ \{0,3\}\[[^]]*\]: *[^ ]*' "$file" | sed 's/^[^]]*\]: *//'
             } | sed 's/^<//; s/>$//; s/ .*//' )
    # Split the list into words, but expand no pattern in them.
    set -f
    for link in $links; do
        case $link in
            '#'* | *:*) continue ;;
        esac
        target=${link%%#*}
        checked=$((checked + 1))
        if [ ! -e "$dir/$target" ]; then
            echo "${file#"$root"/}: link to $link, but ${target} does not exist there" >&2
            broken=$((broken + 1))
        fi
    done
    set +f
done
# The README links to its pictures and the docs at least, so none found means a broken check.
[ "$checked" -gt 0 ] || { echo "no relative link found: the check itself is broken" >&2; exit 1; }
[ "$broken" -eq 0 ] || { echo "$broken of $checked relative links broken" >&2; exit 1; }
echo "$checked relative links, all to existing files"
