# quarvelo_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#                   [TIMEOUT <seconds>])
# Builds one GoogleTest executable and registers each of its cases with CTest, each with the
# labels and the timeout (120 s unless given).
include_guard(GLOBAL)
find_package(GTest REQUIRED)
include(GoogleTest)

function(quarvelo_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    # The header-only helpers of tests/support; what needs compiling there is its library.
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    if(NOT ARG_SOURCES MATCHES "test_main" AND NOT ARG_LIBS MATCHES "test_main")
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    # Listing the cases at test time keeps a GUI test from starting at build time.
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 30
        TEST_LIST ${name}_TESTS
    )
    # Labels and timeout are set by a script of our own that CTest runs after the discovery:
    # CMake 3.25 flattens the PROPERTIES given to gtest_discover_tests into one list, so a
    # second label would be read as a property name and swallow the TIMEOUT after it.
    set(properties ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${properties}
        "if(DEFINED ${name}_TESTS)\n"
        "    set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
        "        LABELS \"${ARG_LABELS}\" TIMEOUT ${ARG_TIMEOUT})\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
endfunction()
