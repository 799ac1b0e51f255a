#pragma once

// What the archive search page computes from a record, kept free of widgets so that tables of cases can test it:
// the shown data source and area, the week, the row tooltip, the file name column, the category list, the
// captions and the CSV rows of the export.

#include "core/archive.h"
#include "core/json.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <exception>

namespace tamsel::search {

// The parsed details of a record. A text that is not a JSON object (a damaged index in a synchronised folder)
// counts as empty details; the raw text stays in the record and stays searchable.
json::Object parse_details(const QString& text);

// The text of a details value: a string's text, a number's lexeme, "true"/"false", "" for null, and the one-line
// JSON of an array or object.
QString value_text(const json::Value& value);

// Empty for the tooltip: the empty text, null, false, a zero number, an empty array or object.
bool is_empty_value(const json::Value& value);

// "数据来源" when that key is present (even empty); else "寝室" when a non-empty "楼栋" is there; else "".
QString shown_source(const json::Object& details);
// "负责区域" when present, else "楼栋" when present, else "".
QString shown_area(const json::Object& details);
// "周次" when present, else "".
QString detail_week(const json::Object& details);

// The text after the last '/' or '\\' (the whole text when there is none).
QString last_component(QStringView path);

// The six-part tooltip: "原文件：…", the detail lines (without "统计人" and "时段"; empty values as "待确认"),
// "备注：…", "归档：…", joined by line feeds. No detail lines leave an empty line in their place.
QString row_tooltip(const QString& original, const json::Object& details, const QString& note, const QString& path);

// The entries of the category filter after "全部分类": the workflows' categories, then the records' categories
// in their order, first occurrence kept.
QStringList category_list(const QStringList& workflow_categories, const QStringList& record_categories);

// The tooltip as escaped rich text, so that outside text (notes, file names) is never read as markup; the line
// breaks of `plain` stay line breaks.
QString tooltip_markup(const QString& plain);

// The text of an error for a message bar: our own message, or what the standard library says.
QString error_text(const std::exception& error);

// The status of a record: its audit entry, or "未核对".
QString status_of(const QHash<QString, QString>& audit_status, const QString& id);

// The caption under the table for a search that found `count` records.
QString count_caption(qsizetype count);

// The audit caption for a finished audit.
struct AuditCounts {
    qsizetype total = 0;
    qsizetype ok = 0;
    qsizetype missing = 0;
    qsizetype unverifiable = 0;
};
AuditCounts count_statuses(const QHash<QString, QString>& statuses);
QString audit_summary(const AuditCounts& counts);

// One CSV field: formula guard first (when `guard`, a leading = + - @ TAB or CR gets an apostrophe in front), then
// RFC 4180 quoting when the value holds a comma, a double quote, CR or LF. UTF-8.
QByteArray csv_field(const QString& value, bool guard);

// One CSV row ending in CR LF; `guard` applies the formula guard to every value.
QByteArray csv_row(const QStringList& values, bool guard);

// The byte-order mark and the header row of the export.
QByteArray csv_head();

// The nine exported values of a record, in column order: six stored fields, then source, area and week.
QStringList csv_values(const PhotoRecord& record);

// The texts of one table row and its tooltip, computed before the table is touched.
struct RowView {
    std::array<QString, 7> cells;
    QString tooltip;
};
RowView row_view(const PhotoRecord& record, const QString& status);

// The photo file of a stored relative path, as the audit finds it: the root joined with the path (an absolute
// stored path stands for itself), made absolute with links resolved.
QString photo_path(const QString& root, const QString& relative);

}  // namespace tamsel::search
