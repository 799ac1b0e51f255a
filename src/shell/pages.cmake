# The archive search page (with its audit, clean-up, export and opening of photos) and the settings page.
list(APPEND TAMSEL_SHELL_SOURCES
    search_helpers.h search_helpers.cpp)
