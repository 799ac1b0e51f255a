# Tests of the core services: settings, competition configuration, archive naming, the archive and its workers.
tamsel_add_test(NAME test_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_settings.cpp LIBS tamsel_core)
tamsel_add_test(NAME test_competition SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_competition.cpp LIBS tamsel_core)
tamsel_add_test(NAME test_naming SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_naming.cpp LIBS tamsel_core)
tamsel_add_test(NAME test_archive SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_fixture.h ${CMAKE_CURRENT_LIST_DIR}/test_archive.cpp
                LIBS tamsel_core)
tamsel_add_test(NAME test_archive_audit
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_fixture.h ${CMAKE_CURRENT_LIST_DIR}/test_archive_audit.cpp
                LIBS tamsel_core)
tamsel_add_test(NAME test_workers
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_fixture.h ${CMAKE_CURRENT_LIST_DIR}/test_workers.cpp
                LIBS tamsel_core)
# Imports killed or racing; the helper process imports until the test kills it.
add_executable(archive_child ${CMAKE_CURRENT_LIST_DIR}/archive_child.cpp)
target_link_libraries(archive_child PRIVATE tamsel_common tamsel_core)
set_target_properties(archive_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
tamsel_add_test(NAME test_archive_interrupted
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_fixture.h ${CMAKE_CURRENT_LIST_DIR}/test_archive_interrupted.cpp
                LIBS tamsel_core)
target_compile_definitions(test_archive_interrupted PRIVATE ARCHIVE_CHILD="$<TARGET_FILE:archive_child>")
add_dependencies(test_archive_interrupted archive_child)
# What survives a power cut: a helper process runs with the file-system recorder (tests/CMakeLists.txt) preloaded.
if(TARGET fs_shim)
    add_executable(durability_child ${CMAKE_CURRENT_LIST_DIR}/durability_child.cpp)
    target_link_libraries(durability_child PRIVATE tamsel_common tamsel_core)
    set_target_properties(durability_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    tamsel_add_test(NAME test_durability SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_durability.cpp LIBS tamsel_core)
    target_compile_definitions(test_durability PRIVATE DURABILITY_CHILD="$<TARGET_FILE:durability_child>"
                                                       FS_SHIM="$<TARGET_FILE:fs_shim>")
    add_dependencies(test_durability durability_child fs_shim)
endif()
