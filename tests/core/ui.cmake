# The form helpers.
tamsel_add_test(NAME test_ui_helpers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_ui_helpers.cpp LIBS tamsel_core_ui)
