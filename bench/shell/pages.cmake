# The search page's full refresh against the bare archive search.
tamsel_add_bench(NAME search_page SOURCES search_page.cpp LIBS tamsel_shell tamsel_photo)
