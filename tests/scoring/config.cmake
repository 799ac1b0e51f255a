tamsel_add_test(NAME test_competition_config_page SOURCES test_competition_config_page.cpp ../support/fake_owner.h
    LIBS tamsel_scoring)
# Its save meets a failing folder sync, made by the file-system recorder.
tamsel_preload_fs_shim(test_competition_config_page)
