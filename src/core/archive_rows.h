#pragma once

// Internal to the archive units: a PhotoRecord from the current row of a `photos` query.

#include "core/archive.h"
#include "core/sqlite.h"

namespace tamsel {

PhotoRecord read_record(const sqlite::Statement& row);

}  // namespace tamsel
