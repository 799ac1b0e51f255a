# The summary workbooks of the scoring subsystem and their style template.
list(APPEND TAMSEL_SCORING_SOURCES
    summary_template.h summary_template.cpp
    score_export.h score_export.cpp
)
list(APPEND TAMSEL_SCORING_SOURCES score_page_export.h score_page_export.cpp)
