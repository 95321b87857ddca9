# Shared by the benchmark scripts (sourced): where a durable run is measured.

# bench_disk NAME: prints the folder to measure in. DISK_DIR when it is set; else, as root, a
# journalled ext4 like the users' (made once by JOURNALLED_DISK, by default the shared
# journalled-disk.sh beside this repository: a 6 GB image on a loop device); else /tmp, and says
# on standard error how to get the journalled one.
bench_disk() {
    if [ -n "${DISK_DIR-}" ]; then
        echo "$DISK_DIR"
        return
    fi
    local maker=${JOURNALLED_DISK:-$here/../../shared/bench/journalled-disk.sh} made=
    if [ "$(id -u)" = 0 ] && [ -x "$maker" ]; then
        made=$("$maker" || true)
    fi
    if [ -n "$made" ]; then
        echo "$made"
        return
    fi
    echo "$1: no journalled file system to measure on; measuring in /tmp. As root, this script" \
        "makes one with $maker (or set JOURNALLED_DISK to a script that prints a mount point," \
        "or DISK_DIR to a folder on a journalled ext4)." >&2
    echo /tmp
}
