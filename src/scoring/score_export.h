#pragma once

// The weekly and monthly summary workbooks of the three-item competition: one sheet "汇总表" with one block per
// class group, one below the other in export order. Each block has a title area, a header row with the group's
// classes (filled with their grade colour), one row per item with each class's net points (bonuses minus
// deductions) and a total row of sum formulas, each with its sum stored as its result for readers that do not
// compute. The look comes from the style template (summary_template.h).
//
//   export_weekly_summary(path, u"第2周"_s, store.records(u"第2周"_s), configured_groups(data),
//                         configured_colors(data));
//
// Refusals are ValueError; the template's errors (MissingFileError, FileError, XlsxError) come before any file is
// written; writing goes through a temporary file, read back whole before it is renamed over `path`, so a failure
// leaves an existing file whole. Folders missing above `path` are created, and removed again when the save fails.

#include "core/competition_groups.h"
#include "scoring/score_items.h"
#include "scoring/score_store.h"

#include <QSet>
#include <QString>

#include <vector>

namespace tamsel {

// The grade colour of a header cell when its grade has none.
inline constexpr QStringView UNCOLORED_GRADE = u"D9EAF7";

// Writes the summary of one week's records. ValueError "当前周次还没有计分记录" without records.
// Empty `class_groups`/`grade_colors` mean the defaults; an empty `template_file` the installed template.
void export_weekly_summary(const QString& path, const QString& week, const std::vector<ScoreRecord>& records,
                           const ClassGroups& class_groups = {}, const GradeColors& grade_colors = {},
                           const QString& template_file = {});

// Writes the summary of a month's records ("YYYY-MM"), leaving out the weeks in `excluded_weeks`; returns the
// number of records counted (also those of classes in no group). ValueError
// "排除所选周次后，本月没有可计入总成绩的记录" when none is left.
int export_monthly_summary(const QString& path, const QString& month, const std::vector<ScoreRecord>& records,
                           const QSet<QString>& excluded_weeks, const ClassGroups& class_groups = {},
                           const GradeColors& grade_colors = {}, const QString& template_file = {});

// The layout writer behind both. ValueError "当前统计范围没有计分记录" without records.
void _export_summary(const QString& path, const QString& title, const std::vector<ScoreRecord>& records,
                     const ClassGroups& class_groups = {}, const GradeColors& grade_colors = {},
                     const QString& template_file = {});

// "2026-09-08" -> "9.8". ValueError for a text that is not a yyyy-MM-dd date.
QString _date_label(const QString& value);

// The week labels sorted by code point, each once.
QStringList sorted_weeks(const QSet<QString>& weeks);

}  // namespace tamsel
