# tamsel_core_ui: the form helpers and the desktop seam, over the widget layer (src/fluent, added after core; the
# link is resolved when the build is generated).
add_library(tamsel_core_ui STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/ui_helpers.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui_helpers.h
    ${CMAKE_CURRENT_SOURCE_DIR}/ui_port.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui_port.h
    ${CMAKE_CURRENT_SOURCE_DIR}/window_fit.cpp ${CMAKE_CURRENT_SOURCE_DIR}/window_fit.h
)
target_link_libraries(tamsel_core_ui PUBLIC tamsel_core tamsel_fluent Qt6::Widgets)
