#pragma once

// The score page's two summary export commands. ScorePage::export_week and ScorePage::export_month_summary run
// them with the installed template; tests pass their own.

#include <QSet>
#include <QString>

namespace tamsel {

class ScorePage;

// The week chosen in the week filter as a workbook the user names in a save dialog.
void export_week(ScorePage& page, const QString& template_file = {});

// The month typed in the month field, without the excluded weeks, as a workbook the user names in a save dialog.
void export_month_summary(ScorePage& page, const QString& template_file = {});

// The excluded weeks as typed: split at "," and "，", trimmed, blanks dropped, each label once.
QSet<QString> parse_excluded_weeks(const QString& text);

}  // namespace tamsel
