#!/bin/bash
# check-layers.sh against small trees of its own: each breach is found, and what the rules allow
# passes.
#
#   check-layers-finds.sh CHECK-LAYERS-SCRIPT
set -u
check=${1:?usage: check-layers-finds.sh CHECK-LAYERS-SCRIPT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree with every folder and one file FILE holding LINE; expect "pass" or "breach".
try() {
    local name=$1 file=$2 line=$3 expected=$4
    local tree="$work/$name"
    mkdir -p "$tree"
    for folder in app cli dialogs disk engine filelist platform resources run support tools; do
        mkdir -p "$tree/$folder"
        echo 'add_library(x STATIC x.cpp)' >"$tree/$folder/CMakeLists.txt"
    done
    echo "$line" >>"$tree/$file"
    local output got
    output=$("$check" "$tree")
    if [ $? -eq 0 ]; then got=pass; else got=breach; fi
    if [ "$got" != "$expected" ]; then
        echo "$name: expected $expected, got $got"
        echo "$output"
        failures=$((failures + 1))
    fi
}

try "engine with a Qt header" engine/a.h '#include <QString>' breach
try "engine with the standard library" engine/a.h '#include <string>' pass
try "engine with the run" engine/a.cpp '#include "run/EntryWork.h"' breach
try "run with the window" run/a.cpp '#include "app/Form1.h"' breach
try "run with the platform" run/a.h '#include "platform/Platform.h"' breach
try "run with the installed tree" run/a.cpp '#include "support/InstalledLayout.h"' pass
try "run with the rest of support" run/a.cpp '#include "support/ProgramIdentity.h"' breach
try "run with the list model" run/a.h '#include "filelist/FileListModel.h"' breach
try "run with the list's old entry header" run/a.h '#include "filelist/ListedFile.h"' breach
try "the list with the run's entry" filelist/a.h '#include "run/ListedFile.h"' pass
try "run with the file system layer" run/a.cpp '#include "disk/FileRewriter.h"' pass
try "disk with a Qt header" disk/a.cpp '#include <QFile>' breach
try "disk with the run" disk/a.h '#include "run/ListedFile.h"' breach
try "disk with the list" disk/a.cpp '#include "filelist/FolderScan.h"' breach
try "disk with the engine" disk/a.h '#include "engine/PageSource.h"' pass
try "engine with the file system layer" engine/a.h '#include "disk/FileIdentity.h"' breach
try "disk linking Qt Core" disk/CMakeLists.txt 'target_link_libraries(x PUBLIC Qt6::Core)' breach
try "engine linking Qt Core" engine/CMakeLists.txt 'target_link_libraries(x PUBLIC Qt6::Core)' breach
try "the page tool with the run" cli/ReplaceTool.cpp '#include "run/Preview.h"' breach
try "the page tool with Qt" cli/ReplaceOptions.h '#include <QString>' breach
try "the page tool with the file system layer" cli/ReplaceTool.cpp '#include "disk/FileReader.h"' pass
try "the page tool with the program's version" cli/ReplaceTool.cpp '#include "support/ProgramVersion.h"' pass
try "the page tool with the program's identity" cli/ReplaceTool.cpp '#include "support/ProgramIdentity.h"' breach
try "the program's version with Qt" support/ProgramVersion.cpp '#include <QString>' breach
try "the program's version with the identity" support/ProgramVersion.h '#include "support/ProgramIdentity.h"' breach
try "the command-line run with the run" cli/FileRun.cpp '#include "run/ReplaceRun.h"' pass
try "the command-line run with the window" cli/FileRun.cpp '#include "app/Form1.h"' breach
try "run with the engine" run/a.h '#include "engine/PageText.h"' pass
try "dialogs with the window" dialogs/a.cpp '#  include "app/ListeView.h"' breach
try "dialogs with the run" dialogs/a.cpp '#include "run/Preview.h"' pass
try "filelist with the window" filelist/a.cpp '#include "app/Form1.h"' breach
try "filelist with the command line" filelist/a.cpp '#include "cli/ReplaceOptions.h"' breach
try "a way round by ../" support/a.cpp '#include "../app/Form1.h"' breach
try "support linking Widgets" support/CMakeLists.txt 'target_link_libraries(x PUBLIC Qt6::Widgets)' breach
try "a comment on Widgets" support/CMakeLists.txt '# no Widgets here' pass
try "the Qt platform linking Widgets" platform/CMakeLists.txt \
    'target_link_libraries(korvalin_platform_qt PRIVATE Qt6::Widgets)' pass
try "another platform target linking Widgets" platform/CMakeLists.txt \
    'target_link_libraries(korvalin_platform PUBLIC Qt6::Widgets)' breach

if [ "$failures" -gt 0 ]; then
    echo "$failures case(s) failed"
    exit 1
fi
echo "every case as expected"
