# Run by cpack after it has built the .deb: CPack counts the size of what a link leads to as
# the link's own and every folder as 4 KiB, so the package is unpacked and built again by
# dpkg-deb with Installed-Size as dpkg-gencontrol counts it. The times stay SOURCE_DATE_EPOCH
# (set by PackageTime.cmake), dpkg-deb sorts the entries, and owner and group are root.

# dpkg-gencontrol's sum in KiB: each regular file and each link its size in KiB rounded up
# (a hard-linked file once), every other entry, a folder among them, 1; the top folder counts.
function(korvalin_installed_size tree result)
    file(GLOB_RECURSE entries LIST_DIRECTORIES true "${tree}/*")
    list(FILTER entries EXCLUDE REGEX "^${tree}/DEBIAN(/|$)")
    set(size 1)
    foreach(entry IN LISTS entries)
        if(IS_SYMLINK "${entry}")
            file(READ_SYMLINK "${entry}" target)
            string(LENGTH "${target}" bytes)
        elseif(IS_DIRECTORY "${entry}")
            math(EXPR size "${size} + 1")
            continue()
        else()
            file(SIZE "${entry}" bytes)
        endif()
        math(EXPR size "${size} + (${bytes} + 1023) / 1024")
    endforeach()
    set(${result} ${size} PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(work "${package}.tree")
    file(REMOVE_RECURSE "${work}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${work}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb --raw-extract ${package} failed")
    endif()
    korvalin_installed_size("${work}" size)
    file(READ "${work}/DEBIAN/control" control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n" control
           "${control}")
    file(WRITE "${work}/DEBIAN/control" "${control}")
    # The control file is written anew and the unpacking made folders: every entry back to
    # the package's time.
    execute_process(COMMAND find "${work}" -exec touch --no-dereference
                            --date=@$ENV{SOURCE_DATE_EPOCH} {} +)
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${work}" "${package}.new"
                    RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb --build ${work} failed")
    endif()
    file(RENAME "${package}.new" "${package}")
    file(REMOVE_RECURSE "${work}")
endforeach()
