# The search and settings pages.
tamsel_add_test(NAME test_search_helpers SOURCES test_search_helpers.cpp LIBS tamsel_shell)
tamsel_add_test(NAME test_search_table SOURCES test_search_table.cpp LIBS tamsel_shell)
tamsel_add_test(NAME test_search_page SOURCES test_search_page.cpp pages_fixture.h LIBS tamsel_shell tamsel_photo)
tamsel_add_test(NAME test_search_actions SOURCES test_search_actions.cpp pages_fixture.h LIBS tamsel_shell tamsel_photo)
tamsel_add_test(NAME test_settings_page SOURCES test_settings_page.cpp pages_fixture.h LIBS tamsel_shell tamsel_photo)
# Their exports and saves meet a failing folder sync, made by the file-system recorder.
tamsel_preload_fs_shim(test_search_actions)
tamsel_preload_fs_shim(test_settings_page)
tamsel_add_test(NAME test_pages_in_window SOURCES test_pages_in_window.cpp LIBS tamsel_shell)
