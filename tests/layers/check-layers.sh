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
    'engine "(app|cli|dialogs|disk|filelist|platform|resources|run|support|tools)/'
    'disk <Q'
    'disk "(app|cli|dialogs|filelist|platform|resources|run|support|tools)/'
    'run "(app|cli|dialogs|filelist|platform|resources|support|tools)/ "support/InstalledLayout\.h"'
    'filelist "(app|cli|dialogs|platform|resources|tools)/'
    'platform "(app|cli|dialogs|disk|filelist|resources|run|support|tools)/'
    'support "(app|cli|dialogs|filelist|resources|run|tools)/'
    'resources "(app|cli|dialogs|filelist|platform|run|support|tools)/'
    'dialogs "(app|cli|tools)/'
    'cli "(app|dialogs|platform|resources|tools)/'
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
    "$root"/{app,cli,dialogs,disk,engine,filelist,platform,resources,run,support})

# korvalin-replace starts without Qt: its page tool and its command line include only the engine,
# the file system layer and the program's version (korvalin-replace-run, in FileRun.cpp, is the
# run with Qt Core). The version is free of Qt itself.
while IFS= read -r line; do
    [[ $line =~ \"support/ProgramVersion\.h\" ]] && continue
    [ -n "$line" ] && breach "$line: korvalin-replace includes only engine/, disk/ and the version"
done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*(<Q|"(filelist|run|support)/)' \
    "$root"/cli/ReplaceTool.cpp "$root"/cli/ReplaceOptions.h "$root"/cli/ReplaceOptions.cpp 2>/dev/null)
while IFS= read -r line; do
    [ -n "$line" ] && breach "$line: the program's version includes no Qt"
done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*(<Q|")' \
    "$root"/support/ProgramVersion.h "$root"/support/ProgramVersion.cpp 2>/dev/null |
    grep -v '"ProgramVersion\.h"')

# The engine and the file system layer link no Qt at all.
for folder in engine disk; do
    while IFS= read -r line; do
        [ -n "$line" ] && breach "$folder/CMakeLists.txt:$line: $folder/ links no Qt"
    done < <(grep -nE '^[^#]*Qt6::' "$root/$folder/CMakeLists.txt")
done

# Only app/, dialogs/, the Qt platform and the developer programs in tools/ link Widgets: of
# platform/'s targets only korvalin_platform_qt, and nothing in the folders below the window.
for folder in cli disk engine filelist resources run support platform; do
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
