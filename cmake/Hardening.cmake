# Hardened code for every program of the build: the stack protector, fortified libc calls,
# stack clash and control-flow protection, read-only relocations bound at start, and
# position-independent executables.
#
# Where dpkg-buildflags exists, the flags are Debian's own, with every hardening feature on
# (as a package built with hardening=+all gets them; DEB_*FLAGS_APPEND and the like in the
# environment are honoured). The build type keeps the optimisation level and the debug
# information; the project maps its own folder's paths itself (CMakeLists.txt). What Debian
# 12's dpkg does not add yet is added when the compiler knows it.
option(KORVALIN_HARDENING "Build with the distribution's hardening flags" ON)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

if(NOT KORVALIN_HARDENING)
    return()
endif()

find_program(KORVALIN_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(KORVALIN_DPKG_BUILDFLAGS)
set(korvalin_preprocessor_flags)
set(korvalin_compile_flags)
set(korvalin_link_flags)
if(KORVALIN_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${KORVALIN_DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE flags
            OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${result})")
        endif()
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags EXCLUDE REGEX "^-(g|O)|^-f(file|debug|macro)-prefix-map=")
        if(kind STREQUAL "CPPFLAGS")
            set(korvalin_preprocessor_flags ${flags})
        elseif(kind STREQUAL "CXXFLAGS")
            set(korvalin_compile_flags ${flags})
        else()
            set(korvalin_link_flags ${flags})
        endif()
    endforeach()
    message(STATUS "Hardening flags from ${KORVALIN_DPKG_BUILDFLAGS}")
else()
    set(korvalin_preprocessor_flags -D_FORTIFY_SOURCE=2)
    set(korvalin_compile_flags -fstack-protector-strong -Wformat -Werror=format-security)
    set(korvalin_link_flags -Wl,-z,relro -Wl,-z,now)
    message(STATUS "Hardening flags built in (no dpkg-buildflags)")
endif()

include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "KORVALIN_HAS${flag}" known)
    if(NOT flag IN_LIST korvalin_compile_flags)
        check_cxx_compiler_flag(${flag} ${known})
        if(${known})
            list(APPEND korvalin_compile_flags ${flag})
        endif()
    endif()
endforeach()

# Debian 12's C start-up files carry no control-flow property, so the linker would drop the
# mark that every object compiled here carries; the programs are marked as their own code is.
if("-fcf-protection" IN_LIST korvalin_compile_flags)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "LINKER:-z,ibt,-z,shstk" KORVALIN_HAS_CET_MARK)
    if(KORVALIN_HAS_CET_MARK)
        list(APPEND korvalin_link_flags "LINKER:-z,ibt,-z,shstk")
    endif()
endif()

# Fortified calls need the optimiser; a debug build without it would only warn at every file.
list(TRANSFORM korvalin_preprocessor_flags
     REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
add_compile_options(${korvalin_preprocessor_flags} ${korvalin_compile_flags})
add_link_options(${korvalin_link_flags})
