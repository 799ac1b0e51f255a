tamsel_add_test(NAME test_competition_config_page SOURCES test_competition_config_page.cpp ../support/fake_owner.h
    LIBS tamsel_scoring)
