# The Windows layer's sources, for tamsel_platform on Windows and for its test program cross-built with MinGW-w64.
set(TAMSEL_WIN_LAYER_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TAMSEL_WIN_LAYER_SOURCES
    ${TAMSEL_WIN_LAYER_DIR}/win_error.h ${TAMSEL_WIN_LAYER_DIR}/win_error.cpp
    ${TAMSEL_WIN_LAYER_DIR}/win_path.h ${TAMSEL_WIN_LAYER_DIR}/win_path.cpp
    ${TAMSEL_WIN_LAYER_DIR}/win_narrow.h ${TAMSEL_WIN_LAYER_DIR}/win_narrow.cpp
    ${TAMSEL_WIN_LAYER_DIR}/win_file.h ${TAMSEL_WIN_LAYER_DIR}/win_file.cpp
    ${TAMSEL_WIN_LAYER_DIR}/win_security.h ${TAMSEL_WIN_LAYER_DIR}/win_security.cpp
    ${TAMSEL_WIN_LAYER_DIR}/win_instance.h ${TAMSEL_WIN_LAYER_DIR}/win_instance.cpp
    ${TAMSEL_WIN_LAYER_DIR}/win_system.h ${TAMSEL_WIN_LAYER_DIR}/win_system.cpp)
# The Win32 calls the file functions go through; the test program links a recorder in their place.
set(TAMSEL_WIN_LAYER_CALLS ${TAMSEL_WIN_LAYER_DIR}/win_calls.h ${TAMSEL_WIN_LAYER_DIR}/win_calls.cpp)
set(TAMSEL_WIN_LAYER_LIBS advapi32 shell32 ole32)
set(TAMSEL_WIN_LAYER_DEFINITIONS UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
