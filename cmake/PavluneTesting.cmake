# pavlune_add_gtest(<name> SOURCES <files...> LIBS <targets...> [TIMEOUT <s>] [QT])
# One GoogleTest executable whose cases each become a CTest test with a
# time-out. QT marks tests that need a (offscreen) Qt platform.
function(pavlune_add_gtest name)
    cmake_parse_arguments(ARG "QT" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 60)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    pavlune_target_warnings(${name})
    set(environment "")
    set(labels "")
    if(ARG_QT)
        list(APPEND environment "QT_QPA_PLATFORM=offscreen")
        list(APPEND labels qt)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}" LABELS "${labels}")
endfunction()
