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

// The text of a date cell (an ISO 8601 value as a spreadsheet saved in the strict form stores it) as
// "YYYY-MM-DD HH:MM:SS", seconds rounded to the nearest:
//  - a date or date-time ("2024-03-01", "2024-03-01T08:30", "2024-03-01T08:30:15.25Z",
//    "2024-03-01T08:30:15+08:00"): that day and time, any zone dropped (the wall-clock time is kept);
//  - a time of day ("10:59:59.9999", "08:30", a zone dropped) or a duration ("PT0H11M0.000S", "P1DT2H"; days,
//    hours, minutes and seconds, a fraction on the last one only): counted from the date base, as the same value
//    saved as a serial number reads (serial_to_text), so "11:00" gives "1899-12-31 11:00:00" in the 1900 system.
// nullopt when the text is none of these (a negative duration, years or months, a day that does not exist) or the
// result lies past 9999-12-31.
std::optional<QString> iso_to_text(QStringView iso, bool date1904);

}  // namespace tamsel::xlsx
