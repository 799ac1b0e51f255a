/*
 * Turns a stored PhotoRecord into the texts the search page shows, hovers and exports.
 * parse_details reads the details JSON, and shown_source, shown_area, detail_week and row_tooltip
 * take their texts from that object through value_text. row_view and csv_values both start from
 * parse_details, so damaged details give empty source, area and week cells instead of an error.
 * csv_head, csv_row and csv_field build the export bytes; the formula guard applies to data rows
 * and not to the header. photo_path resolves a stored path against the archive root.
 */
#include "shell/search_helpers.h"

#include "core/files.h"
#include "core/text.h"

#include <QDir>
#include <QTextDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tamsel::search {

// Only the project's Error is caught here; any other exception passes to the caller. Valid JSON
// that is not an object, such as "[1,2]", also ends in empty details.
json::Object parse_details(const QString& text)
{
    try {
        json::Value value = json::parse(text.toUtf8());
        if (value.is_object()) {
            return std::move(value.object());
        }
    } catch (const Error&) {
        // A damaged text shows as empty details; the record itself stays listed.
    }
    return {};
}

QString value_text(const json::Value& value)
{
    switch (value.type()) {
        case json::Type::Null:
            return {};
        case json::Type::Bool:
            return value.to_bool() ? u"true"_s : u"false"_s;
        case json::Type::Number:
            // The lexeme is shown rather than a reformatted double, so a number keeps the spelling
            // it was stored with.
            return QString::fromLatin1(value.number_lexeme());
        case json::Type::String:
            return value.to_string();
        case json::Type::Array:
        case json::Type::Object:
            return QString::fromUtf8(json::write_line(value));
    }
    // Reached only when type() returns a value outside the listed cases; such a value shows as
    // empty text.
    return {};
}

bool is_empty_value(const json::Value& value)
{
    switch (value.type()) {
        case json::Type::Null:
            return true;
        case json::Type::Bool:
            return !value.to_bool();
        case json::Type::Number:
            // Every zero counts as empty, including -0, since -0.0 == 0.0; the tooltip then shows
            // "待确认" for it.
            return value.to_double() == 0.0;
        case json::Type::String:
            return value.to_string().isEmpty();
        case json::Type::Array:
            return value.array().empty();
        case json::Type::Object:
            return value.object().empty();
    }
    return true;
}

QString shown_source(const json::Object& details)
{
    // Presence decides, not content: {"数据来源": ""} returns "" and never reaches the 楼栋 fallback.
    if (const json::Value* source = details.find(u"数据来源")) {
        return value_text(*source);
    }
    // For example, {"楼栋": "3"} without 数据来源 gives "寝室", while {"楼栋": ""} gives "".
    if (const json::Value* building = details.find(u"楼栋"); building && !value_text(*building).isEmpty()) {
        return u"寝室"_s;
    }
    return {};
}

QString shown_area(const json::Object& details)
{
    if (const json::Value* area = details.find(u"负责区域")) {
        return value_text(*area);
    }
    // Unlike shown_source, this fallback does not check for an empty value; an empty 楼栋 text is
    // returned as it is.
    if (const json::Value* building = details.find(u"楼栋")) {
        return value_text(*building);
    }
    return {};
}

QString detail_week(const json::Object& details)
{
    const json::Value* week = details.find(u"周次");
    return week ? value_text(*week) : QString();
}

QString last_component(QStringView path)
{
    // lastIndexOf gives -1 when a separator is absent, so with neither present the cut is -1 and
    // mid(0) is the whole text. For "a/b\\c.jpg" the cut is 3 and the result is "c.jpg".
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1).toString();
}

QString row_tooltip(const QString& original, const json::Object& details, const QString& note, const QString& path)
{
    QStringList detail_lines;
    // Lines follow the object's own key order; only the two excluded keys are left out.
    for (const auto& [key, value] : details) {
        if (key == u"统计人" || key == u"时段") {
            continue;
        }
        detail_lines.append(key + u"：" + (is_empty_value(value) ? u"待确认"_s : value_text(value)));
    }
    // With no detail lines the join is empty, which gives "原文件：x\n\n备注：…" with a blank line in the
    // middle.
    return u"原文件："_s + original + u'\n' + detail_lines.join(u'\n') + u"\n备注："_s + note + u"\n归档："_s + path;
}

QStringList category_list(const QStringList& workflow_categories, const QStringList& record_categories)
{
    QStringList names = workflow_categories + record_categories;
    // For example, workflows ["A","B"] and records ["B","C","A"] give ["A","B","C"].
    names.removeDuplicates();  // keeps each first occurrence
    return names;
}

QString tooltip_markup(const QString& plain)
{
    return Qt::convertFromPlainText(plain, Qt::WhiteSpaceNormal);
}

QString error_text(const std::exception& error)
{
    // The cast yields null for any other exception type, which then falls through to what(), read
    // as UTF-8.
    if (const auto* ours = dynamic_cast<const Error*>(&error)) {
        return ours->message();
    }
    return QString::fromUtf8(error.what());
}

QString status_of(const QHash<QString, QString>& audit_status, const QString& id)
{
    const auto found = audit_status.constFind(id);
    // An id with no entry, whether before any audit or after clean-up removed it, reads as
    // STATUS_UNCHECKED.
    return found == audit_status.constEnd() ? STATUS_UNCHECKED.toString() : found.value();
}

QString count_caption(qsizetype count)
{
    if (count > 0) {
        return u"找到 "_s + format_int(count) + u" 张照片"_s;
    }
    return u"没有匹配的照片，请导入材料或调整筛选条件。"_s;
}

AuditCounts count_statuses(const QHash<QString, QString>& statuses)
{
    AuditCounts counts;
    // Every entry adds to total, but only the three known statuses have their own counter, so
    // total can exceed ok + missing + unverifiable.
    counts.total = statuses.size();
    for (const QString& status : statuses) {
        if (status == STATUS_OK) {
            ++counts.ok;
        } else if (status == STATUS_MISSING) {
            ++counts.missing;
        } else if (status == STATUS_UNVERIFIABLE) {
            ++counts.unverifiable;
        }
    }
    return counts;
}

QString audit_summary(const AuditCounts& counts)
{
    return u"本次核对 "_s + format_int(counts.total) + u" 条：正常 "_s + format_int(counts.ok) + u"，文件缺失 "_s +
           format_int(counts.missing) + u"，无法核对 "_s + format_int(counts.unverifiable) +
           u"。文件恢复后可重新核对。"_s;
}

QByteArray csv_field(const QString& value, bool guard)
{
    QString text = value;
    if (guard && !text.isEmpty()) {
        const QChar first = text.front();
        // For example, "-5" is written as "'-5" and "=A1" as "'=A1"; the apostrophe is added
        // before quoting, so it ends up inside any quotes.
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r') {
            text.prepend(u'\'');
        }
    }
    QByteArray bytes = text.toUtf8();
    // The test runs on UTF-8 bytes, where these ASCII bytes cannot occur inside a multi-byte
    // character. For example, a"b becomes "a""b".
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n')) {
        bytes.replace("\"", "\"\"");
        bytes.prepend('"');
        bytes.append('"');
    }
    return bytes;
}

QByteArray csv_row(const QStringList& values, bool guard)
{
    QByteArray line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0) {
            line.append(',');
        }
        line.append(csv_field(values.at(i), guard));
    }
    // Every row ends in CR LF, including the last one.
    line.append("\r\n");
    return line;
}

QByteArray csv_head()
{
    const QStringList header = {u"日期"_s,     u"分类"_s,     u"材料类型"_s, u"备注"_s, u"原文件名"_s,
                                u"相对路径"_s, u"数据来源"_s, u"负责区域"_s, u"周次"_s};
    // The header is not guarded and the BOM is written once, in front of it.
    return QByteArray("\xEF\xBB\xBF") + csv_row(header, false);
}

QStringList csv_values(const PhotoRecord& record)
{
    const json::Object details = parse_details(record.details);
    // The order must match the nine labels of csv_head.
    return {record.day,  record.category,       record.kind,         record.note,         record.original,
            record.path, shown_source(details), shown_area(details), detail_week(details)};
}

RowView row_view(const PhotoRecord& record, const QString& status)
{
    // The details are parsed once here and reused for the three detail cells and the tooltip.
    const json::Object details = parse_details(record.details);
    RowView view;
    view.cells = {record.day,           record.category, shown_source(details),      shown_area(details),
                  detail_week(details), status,          last_component(record.path)};
    view.tooltip = row_tooltip(record.original, details, record.note, record.path);
    return view;
}

QString photo_path(const QString& root, const QString& relative)
{
    // Native separators become '/' before joining, so root + '/' + path uses one separator style.
    const QString path = QDir::fromNativeSeparators(relative);
    if (path.isEmpty()) {
        // An empty stored path resolves to the root itself instead of root + '/'.
        return files::resolve(root);
    }
    // For example, root "/a" with "p/x.jpg" resolves "/a/p/x.jpg", while the stored path
    // "/b/x.jpg" ignores the root.
    return files::resolve(QDir::isAbsolutePath(path) ? path : root + u'/' + path);
}

}  // namespace tamsel::search
