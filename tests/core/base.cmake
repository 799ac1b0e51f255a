# Tests of the shared modules: text rules, JSON, SQLite helper, file helpers.
tamsel_add_test(NAME test_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_text.cpp LIBS tamsel_core)
tamsel_add_test(NAME test_json SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_json.cpp LIBS tamsel_core)
tamsel_add_test(NAME test_sqlite SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sqlite.cpp LIBS tamsel_core)
tamsel_preload_fs_shim(test_sqlite)
tamsel_add_test(NAME test_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_files.cpp LIBS tamsel_core)
tamsel_preload_fs_shim(test_files)
