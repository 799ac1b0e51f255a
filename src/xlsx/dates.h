#pragma once

// Date serials of spreadsheet cells and ISO date texts, as "YYYY-MM-DD HH:MM:SS".

#include <QString>
#include <QStringView>

#include <optional>

namespace tamsel::xlsx {

// The date and time of a date serial, rounded to the nearest second, as "YYYY-MM-DD HH:MM:SS".
// 1900 system (date1904 false): 1 is 1900-01-01, 59 is 1900-02-28, 60 the fictitious 1900-02-29 that spreadsheet
// applications keep, 61 is 1900-03-01; a serial below 1 counts back from 1900-01-01 (0.5 gives
// "1899-12-31 12:00:00"). 1904 system: 0 is 1904-01-01.
// nullopt for negative, non-finite or too large serials (past 9999-12-31).
std::optional<QString> serial_to_text(double serial, bool date1904);

// An ISO 8601 date or date-time as stored in a date cell ("2024-03-01", "2024-03-01T08:30",
// "2024-03-01T08:30:15.25Z", "2024-03-01T08:30:15+08:00") as "YYYY-MM-DD HH:MM:SS", seconds rounded to the nearest
// and any zone dropped (the wall-clock time is kept). nullopt when the text is not such a date.
std::optional<QString> iso_to_text(QStringView iso);

}  // namespace tamsel::xlsx
