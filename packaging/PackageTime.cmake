# Read by cpack before it builds the package: every time in the package (the files' and the
# archives' own) is SOURCE_DATE_EPOCH, so that two builds of one commit give the same bytes.
# Taken from the environment when it is set there, else the time of the sources' last commit,
# else the release day of this version.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    find_program(korvalin_git git)
    if(korvalin_git)
        execute_process(
            COMMAND ${korvalin_git} -C ${CPACK_KORVALIN_SOURCE_DIR} log -1 --format=%ct
            OUTPUT_VARIABLE korvalin_epoch
            OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE korvalin_result
            ERROR_QUIET)
    endif()
    if(NOT korvalin_result EQUAL 0 OR NOT korvalin_epoch MATCHES "^[0-9]+$")
        execute_process(
            COMMAND date -u -d ${CPACK_KORVALIN_RELEASE_DATE} +%s
            OUTPUT_VARIABLE korvalin_epoch
            OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${korvalin_epoch})
endif()
