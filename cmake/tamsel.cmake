# tamsel_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [TIMEOUT seconds])
# One Qt Test executable, run offscreen by CTest with a private temporary home.
function(tamsel_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE tamsel_common Qt6::Test ${T_LIBS})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_definitions(${T_NAME} PRIVATE
        TAMSEL_TESTDATA_DIR="${TAMSEL_TESTDATA_DIR}"
        TAMSEL_ASSETS_DIR="${TAMSEL_ASSETS_DIR}"
        TAMSEL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false")
    tamsel_test_limits(${T_NAME} "${T_TIMEOUT}")
endfunction()

# Every test runs under a time limit, so one that hangs (a FIFO opened without care blocks forever) fails alone
# instead of holding up the whole run; generous for a 2-core CI machine. Tests added with add_test call this too.
set(TAMSEL_TEST_TIMEOUT 120)
function(tamsel_test_limits test)
    set(limit ${TAMSEL_TEST_TIMEOUT})
    if(ARGC GREATER 1 AND ARGV1)
        set(limit ${ARGV1})
    endif()
    set_tests_properties(${test} PROPERTIES TIMEOUT ${limit})
endfunction()

# tamsel_add_bench(NAME name SOURCES a.cpp ... LIBS lib ...): built, never run by CTest.
function(tamsel_add_bench)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${B_NAME} ${B_SOURCES})
    target_link_libraries(${B_NAME} PRIVATE tamsel_common ${B_LIBS})
    set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
