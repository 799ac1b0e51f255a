# The class-group section of the settings page.
list(APPEND TAMSEL_SCORING_SOURCES
    competition_config_page.h competition_config_page.cpp competition_config_edit.cpp
)
