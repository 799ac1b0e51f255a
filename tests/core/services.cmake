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
