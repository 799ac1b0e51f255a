# The search and settings pages.
tamsel_add_test(NAME test_search_helpers SOURCES test_search_helpers.cpp LIBS tamsel_shell)
tamsel_add_test(NAME test_search_page SOURCES test_search_page.cpp pages_fixture.h LIBS tamsel_shell tamsel_photo)
