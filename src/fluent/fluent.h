#pragma once

// Everything of the widget layer in one include.

#include "fluent/button.h"
#include "fluent/calendar_picker.h"
#include "fluent/combo_box.h"
#include "fluent/containers.h"
#include "fluent/icon.h"
#include "fluent/info_bar.h"
#include "fluent/input_policy.h"
#include "fluent/label.h"
#include "fluent/line_edit.h"
#include "fluent/message_box.h"
#include "fluent/navigation.h"
#include "fluent/theme.h"
#include "fluent/views.h"
#include "fluent/window.h"
