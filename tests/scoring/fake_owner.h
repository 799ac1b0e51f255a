#pragma once

// The shared main window stand-in, under the name the score page tests include.

#include "../support/fake_owner.h"
