# The summary workbooks and their style template.
tamsel_add_test(NAME test_score_export_template SOURCES test_score_export_template.cpp LIBS tamsel_scoring)
if(TARGET tamsel_summary_template_xlsx)
    add_dependencies(test_score_export_template tamsel_summary_template_xlsx)
endif()
tamsel_add_test(NAME test_score_export SOURCES test_score_export.cpp LIBS tamsel_scoring)
if(TARGET tamsel_summary_template_xlsx)
    add_dependencies(test_score_export tamsel_summary_template_xlsx)
endif()
