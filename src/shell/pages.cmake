# The archive search page (with its audit, clean-up, export and opening of photos) and the settings page.
list(APPEND TAMSEL_SHELL_SOURCES
    search_helpers.h search_helpers.cpp
    search_page.h search_page.cpp search_audit.cpp search_export.cpp
    search_table.h search_table.cpp first_search.h first_search.cpp
    settings_page.h settings_page.cpp)
