#pragma once

// Classes taking part in the three-item competition: the three groups in export order, their default classes,
// the default colour of each grade, and validated reads of the two settings members that override them.

#include "core/json.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <utility>
#include <vector>

namespace tamsel {

// An ordered map from a name to an ordered list of texts.
using NamedLists = std::vector<std::pair<QString, QStringList>>;
// Group name to class codes, in export order.
using ClassGroups = NamedLists;
// Grade key ("21") to colour ("18B7E9"), in order.
using GradeColors = std::vector<std::pair<QString, QString>>;

inline constexpr std::array<QStringView, 3> GROUP_NAMES{u"大学组", u"高中组-技师", u"高中组-高级工"};

extern const ClassGroups DEFAULT_CLASS_GROUPS;
extern const GradeColors DEFAULT_GRADE_COLORS;

// The two digits after a leading ASCII letter of the trimmed code ("Z260101" -> "26"), or "". Any Unicode decimal
// digit counts and is returned as written.
QString grade_of(QStringView class_code);

// The groups to use: always the three of GROUP_NAMES in order, codes trimmed and upper-cased, each code only at
// its first place over all groups. Without a stored object, the defaults.
ClassGroups configured_groups(const json::Object& data);

// The colours to use: the defaults, overridden or extended by valid stored colours (six hex digits after
// trimming, removing leading '#' and upper-casing).
GradeColors configured_colors(const json::Object& data);

// Appends competition_groups and competition_grade_colors with the defaults when missing; true when it added any.
// Never saves.
bool ensure_competition_config(json::Object& data);

// The stored JSON forms of the tables.
json::Object to_json(const NamedLists& lists);
json::Object to_json(const GradeColors& colors);

}  // namespace tamsel
