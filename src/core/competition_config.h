#pragma once

// Where competition records come from: each data source with its responsible areas, both in display order.

#include "core/competition_groups.h"

namespace tamsel {

extern const NamedLists COMPETITION_SOURCE_LOCATIONS;

// The areas of a data source; empty for a source that is not in the table.
QStringList source_areas(QStringView source);

}  // namespace tamsel
