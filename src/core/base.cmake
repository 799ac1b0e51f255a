# Shared modules every area uses: text rules, ordered JSON, SQLite helper, file helpers.
list(APPEND TAMSEL_CORE_SOURCES
    text.h text.cpp
    json.h json.cpp
    sqlite.h sqlite.cpp
    files.h files.cpp)
