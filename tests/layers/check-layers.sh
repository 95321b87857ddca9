#!/bin/bash
# The layer rules, read from the sources: which folder may include which, and which targets link
# Qt Widgets. Prints every breach and exits 1 when there is one.
#
#   check-layers.sh SOURCE-FOLDER
set -u
root=${1:?usage: check-layers.sh SOURCE-FOLDER}
breaches=0

breach() {
    echo "$1"
    breaches=$((breaches + 1))
}

# Folder, then what its sources must not include (an extended regular expression on the text
# after "#include"), then, where there is one, the exception; separated by blanks.
rules=(
    'engine <Q'
    'engine "(app|dialogs|filelist|platform|resources|run|support)/'
    'filelist "(app|dialogs|platform|resources|run)/'
    'platform "(app|dialogs|filelist|resources|run|support)/'
    'support "(app|dialogs|filelist|resources|run)/'
    'resources "(app|dialogs|filelist|platform|run|support)/'
    'run "(app|dialogs|platform|resources|support)/'
    'run "filelist/ "filelist/(ListedFile|UnlistedFiles)\.h"'
    'dialogs "app/'
)
for rule in "${rules[@]}"; do
    read -r folder pattern allowed <<<"$rule"
    while IFS= read -r line; do
        [ -z "$line" ] && continue
        [ -n "$allowed" ] && [[ $line =~ $allowed ]] && continue
        breach "$line: $folder/ must not include this"
    done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.inc' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*$pattern" "$root/$folder")
done

# A path up and out of its own folder would get round the rules above.
while IFS= read -r line; do
    [ -n "$line" ] && breach "$line: include from the source folder, not with \"../\""
done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"\.\./' \
    "$root"/{app,dialogs,engine,filelist,platform,resources,run,support})

# Only app/, dialogs/ and the Qt platform link Widgets: of platform/'s targets only
# korvalin_platform_qt, and nothing in the folders below the window.
for folder in engine filelist resources run support platform; do
    while IFS= read -r line; do
        case "$folder|$line" in
        platform\|*korvalin_platform_qt*) ;;
        *) breach "$folder/CMakeLists.txt:$line: only app/, dialogs/ and the Qt platform link Widgets" ;;
        esac
    done < <(grep -nE '^[^#]*Widgets' "$root/$folder/CMakeLists.txt")
done

if [ "$breaches" -gt 0 ]; then
    echo "$breaches breach(es) of the layer rules"
    exit 1
fi
echo "the layer rules hold"
