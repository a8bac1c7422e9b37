# The compiler and linker flags Debian builds its packages with (stack protector, fortified libc
# calls, read-only relocations bound at start), taken from dpkg-buildflags when configuring, so
# that the program a package installs is built the way the distribution's own programs are.
# Builds that bring their own instrumentation (AddressSanitizer, ThreadSanitizer) turn it off:
# the fortified calls and the sanitizers' interceptors get in each other's way.
option(QUARVELO_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
if(NOT QUARVELO_HARDENING)
    return()
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
    message(WARNING "dpkg-buildflags not found (package dpkg-dev): building without hardening")
    return()
endif()

# Every hardening feature, bindnow included, which Debian leaves off by default. The reproducible
# builds' path mapping is left out: it rewrites the source paths in the debugging information,
# and the build type, not the distribution, chooses the optimisation and debugging levels.
set(quarvelo_buildflags_env
    "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath")
foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ${quarvelo_buildflags_env} ${DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY
    )
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*)$")
    set(QUARVELO_HARDENING_${kind} ${flags})
endforeach()
list(JOIN QUARVELO_HARDENING_CPPFLAGS " " cppflags)
list(JOIN QUARVELO_HARDENING_CXXFLAGS " " cxxflags)
list(JOIN QUARVELO_HARDENING_LDFLAGS " " ldflags)
message(STATUS "Hardening: ${cppflags} ${cxxflags} ${ldflags}")

add_compile_options(${QUARVELO_HARDENING_CXXFLAGS})
# glibc fortifies its calls only when optimising, and warns on every file otherwise.
foreach(flag IN LISTS QUARVELO_HARDENING_CPPFLAGS)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
endforeach()
add_link_options(${QUARVELO_HARDENING_LDFLAGS})
