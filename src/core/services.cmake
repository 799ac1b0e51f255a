# The core services: settings, competition configuration, update identity, the photo archive and its workers.
list(APPEND TAMSEL_CORE_SOURCES
    clock.h clock.cpp
    update_config.h
    competition_groups.h competition_groups.cpp
    competition_config.h competition_config.cpp
    settings.h settings.cpp
    naming.h naming.cpp
    owned_file.h owned_file.cpp
    part_files.h part_files.cpp
    archive.h archive_rows.h archive.cpp archive_audit.cpp archive_rows.cpp
    workers.h workers.cpp)

# The publisher's update identity goes into the build as C++ literals: refuse anything that could break out of one.
if(NOT TAMSEL_MANIFEST_URL STREQUAL "" AND NOT TAMSEL_MANIFEST_URL MATCHES "^https://[^\"\\\\ \t\r\n]+$")
    message(FATAL_ERROR "TAMSEL_MANIFEST_URL must be empty or an https:// address without quotes, backslashes or spaces")
endif()
if(NOT TAMSEL_UPDATE_PUBLIC_KEY STREQUAL "" AND NOT TAMSEL_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "TAMSEL_UPDATE_PUBLIC_KEY must be empty or standard Base64")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/update_config.cpp.in ${CMAKE_BINARY_DIR}/generated/core/update_config.cpp @ONLY)
list(APPEND TAMSEL_CORE_GENERATED_SOURCES ${CMAKE_BINARY_DIR}/generated/core/update_config.cpp)
