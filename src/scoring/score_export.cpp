/*
 * Writes the weekly and monthly summary workbooks. The two public exports check their records,
 * build the sheet title (the span of days for a week; the month and any excluded weeks for a
 * month) and hand over to _export_summary. _export_summary nets the points per class and item and
 * lays out one block per class group, styled from the template. It then saves through
 * save_in_new_folders. The file is written only after the whole sheet is built, and a failed save
 * removes the folders it created.
 */
#include "scoring/score_export.h"

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "scoring/summary_template.h"
#include "xlsx/cell_ref.h"
#include "xlsx/writer.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// Class columns start at D; columns A to C hold the merged row labels written by label_row.
constexpr int kFirstClassColumn = 4;  // D
// The title area of each block spans this many rows above its header row.
constexpr int kTitleRows = 3;

const QString& title_prefix()
{
    static const QString prefix = u"Veskard三项竞赛"_s;
    return prefix;
}

// The grade key is the second and third characters of the class code, so "X25Y" gives "25". The
// first matching entry of `colors` wins, and a key with no entry gives UNCOLORED_GRADE.
QString grade_color(const QString& class_code, const GradeColors& colors)
{
    const QString key = class_code.mid(1, 2);
    for (const auto& [grade, color] : colors)
        if (grade == key) return color;
    return UNCOLORED_GRADE.toString();
}

// Copies the template style and replaces only its font with what songti makes of it, passing
// `bold` through: true for group names, titles, class codes and totals, nullopt for the rest.
xlsx::Style with_font(const xlsx::Style& style, std::optional<bool> bold)
{
    xlsx::Style s = style;
    s.font = songti(style.font, bold, false);
    return s;
}

// Every row label takes columns A to C as one merged cell; their widths come from label_widths.
void label_row(xlsx::SheetWriter& sheet, int row, const QString& text, const xlsx::Style& style)
{
    sheet.write_text(row, 1, text, style);
    sheet.merge({{row, 1}, {row, 3}});
}

// The folders above `path` that do not exist yet, deepest first: what creating its folder would make.
QStringList missing_folders(const QString& path)
{
    QStringList missing;
    QString folder = QFileInfo(path).absolutePath();
    // Walks up from the folder of `path` while it is missing, stopping at a root, where path()
    // returns the folder itself. For /a/b/c/x.xlsx with only /a present this gives [/a/b/c, /a/b].
    while (files::status(folder) == files::Kind::Missing) {
        missing.append(folder);
        const QString up = QFileInfo(folder).path();
        if (up == folder) break;
        folder = up;
    }
    return missing;
}

// Saves `book` to `path`, creating its folder. A failure leaves none of the folders made for it behind.
void save_in_new_folders(const xlsx::WorkbookWriter& book, const QString& path)
{
    // Listed before make_dirs runs, since afterwards every folder exists and none would count as
    // made. Deepest first, so the cleanup below removes each child before its parent.
    const QStringList made = missing_folders(path);
    try {
        files::make_dirs(QFileInfo(path).absolutePath());
        book.save(path);
    } catch (...) {
        // rmdir takes only empty folders: whatever someone else put there meanwhile stays.
        for (const QString& folder : made) QDir().rmdir(folder);
        throw;
    }
}

}  // namespace

QString _date_label(const QString& value)
{
    const QDate date = QDate::fromString(value, u"yyyy-MM-dd"_s);
    // Refuses both a text of another shape and a day that does not exist in its month.
    if (!date.isValid()) throw ValueError(u"无效的日期："_s + value);
    return QString::number(date.month()) + u'.' + QString::number(date.day());
}

QStringList sorted_weeks(const QSet<QString>& weeks)
{
    QStringList list(weeks.begin(), weeks.end());
    // A set has no order; code-point order lists the weeks the same way on every export.
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return cp_less(a, b); });
    return list;
}

void _export_summary(const QString& path, const QString& title, const std::vector<ScoreRecord>& records,
                     const ClassGroups& class_groups, const GradeColors& grade_colors, const QString& template_file)
{
    // Checked before the template is read or anything is laid out.
    if (records.empty()) throw ValueError(u"当前统计范围没有计分记录"_s);

    // Net points per (class, item); the items outside the fixed rows follow them in code-point order.
    std::map<std::pair<QString, QString>, double> totals;
    QStringList extra;
    for (const ScoreRecord& r : records) {
        // Any direction other than DIRECTION_BONUS counts as a deduction.
        const double sign = r.direction == DIRECTION_BONUS ? 1.0 : -1.0;
        // Example: a bonus of 1 and a deduction of 0.5 for the same class and item net to 0.5.
        totals[{r.class_code, r.item}] += sign * r.points;
        if (!DEFAULT_ITEMS.contains(r.item) && !extra.contains(r.item)) extra.append(r.item);
    }
    std::sort(extra.begin(), extra.end(), [](const QString& a, const QString& b) { return cp_less(a, b); });
    // n item rows in every block: the 13 fixed items, then the extras. Every item gets a row in
    // every block, even where no class of that group has a record of it.
    const QStringList items = DEFAULT_ITEMS + extra;
    const int n = int(items.size());

    const SummaryStyles st = template_styles(template_file);

    // Empty settings mean the defaults; a non-empty list is used as given, with no defaults merged
    // in.
    const ClassGroups& groups = class_groups.empty() ? DEFAULT_CLASS_GROUPS : class_groups;
    const GradeColors& colors = grade_colors.empty() ? DEFAULT_GRADE_COLORS : grade_colors;

    xlsx::WorkbookWriter book;
    xlsx::SheetWriter& sheet = book.add_sheet(u"汇总表"_s);
    sheet.set_show_grid_lines(false);

    const xlsx::Style group_style = with_font(st.group, true);
    const xlsx::Style title_style = with_font(st.title, true);
    const xlsx::Style corner_style = with_font(st.corner, std::nullopt);
    const xlsx::Style item_style = with_font(st.item, std::nullopt);
    const xlsx::Style dorm_style = with_font(st.dorm, std::nullopt);
    const xlsx::Style value_style = with_font(st.value, std::nullopt);
    const xlsx::Style total_label_style = with_font(st.total_label, std::nullopt);
    const xlsx::Style total_value_style = with_font(st.total_value, true);

    // Three title rows, the header, n item rows, the total row and a spacer. With 13 items each
    // block is 19 rows: title 1–3, header 4, items 5–17, total 18, spacer 19, and the next group
    // starts at row 20.
    const int block_height = n + 6;
    int widest = 0;
    for (int i = 0; i < int(groups.size()); ++i) {
        const auto& [group, classes] = groups[i];
        const int k = int(classes.size());
        widest = std::max(widest, k);
        const int top = 1 + i * block_height;
        const int header = top + kTitleRows;
        const int first_item = header + 1;
        const int total_row = first_item + n;
        const int spacer_row = total_row + 1;
        // At least column D, so a group with no classes still gets a title cell. With six classes
        // the title reaches column I (6 + 3 = 9), the last class column.
        const int last_col = std::max(kFirstClassColumn, k + 3);

        sheet.write_text(top, 1, group, group_style);
        // The group name fills A to C of the three title rows, and the title fills D to last_col
        // beside it.
        sheet.merge({{top, 1}, {top + 2, 3}});
        sheet.write_text(top, kFirstClassColumn, title, title_style);
        sheet.merge({{top, kFirstClassColumn}, {top + 2, last_col}});
        label_row(sheet, header, u"项目\\班级"_s, corner_style);
        for (int c = 0; c < k; ++c) {
            xlsx::Style s = with_font(st.class_code, true);
            const auto color = xlsx::Color::from_hex(grade_color(classes[c], colors));
            // from_hex gives an optional; a colour text it cannot read falls back to
            // UNCOLORED_GRADE.
            s.fill = xlsx::Fill{xlsx::Pattern::Solid, color.value_or(*xlsx::Color::from_hex(UNCOLORED_GRADE)), {}};
            sheet.write_text(header, kFirstClassColumn + c, classes[c], s);
        }
        // Each total is also stored as the formula's result, summed top-down as a spreadsheet sums the column, so
        // readers that show stored results agree with the ones that compute.
        std::vector<double> column_sums(static_cast<std::size_t>(k), 0.0);
        for (int j = 0; j < n; ++j) {
            const int row = first_item + j;
            label_row(sheet, row, items[j], items[j] == u"寝室" ? dorm_style : item_style);
            for (int c = 0; c < k; ++c) {
                const auto found = totals.find({classes[c], items[j]});
                // A class with no record of this item still gets a 0 cell.
                const double net = found == totals.end() ? 0.0 : round_points(found->second);
                // net == 0 also holds for -0.0, so a negative zero from the rounding is written as
                // 0.
                const double shown = net == 0 ? 0.0 : net;
                sheet.write_number(row, kFirstClassColumn + c, shown, value_style);
                column_sums[static_cast<std::size_t>(c)] += shown;
            }
        }
        label_row(sheet, total_row, u"总分"_s, total_label_style);
        for (int c = 0; c < k; ++c) {
            const QString column = xlsx::column_name(kFirstClassColumn + c);
            const double sum = column_sums[static_cast<std::size_t>(c)];
            // For column D, first item row 5 and 13 items this writes =SUM(D5:D17), with the
            // running column sum as its stored result.
            sheet.write_formula(total_row, kFirstClassColumn + c,
                                u"=SUM("_s + column + QString::number(first_item) + u':' + column +
                                    QString::number(first_item + n - 1) + u')',
                                sum == 0 ? 0.0 : sum, total_value_style);
        }
        if (st.title_height) sheet.set_row_height(top, *st.title_height);
        if (st.header_height) sheet.set_row_height(header, *st.header_height);
        if (st.item_height)
            for (int j = 0; j < n; ++j) sheet.set_row_height(first_item + j, *st.item_height);
        if (st.total_height) sheet.set_row_height(total_row, *st.total_height);
        // The spacer height goes only between blocks, not below the last one.
        if (st.spacer_height && i < int(groups.size()) - 1) sheet.set_row_height(spacer_row, *st.spacer_height);
    }

    for (int c = 0; c < 3; ++c) sheet.set_column_width(1 + c, 1 + c, st.label_widths[c]);
    // Class columns take the width of the widest group. This is skipped when no group has a class.
    if (widest > 0) sheet.set_column_width(kFirstClassColumn, kFirstClassColumn + widest - 1, st.class_width);
    sheet.freeze_panes(4, 4);
    sheet.set_orientation(xlsx::Orientation::Landscape);
    sheet.fit_to_pages(1, 1);
    sheet.set_page_margins(st.page_margins);
    sheet.set_print_options(st.print_options);

    // Last step: the sheet is complete before any folder is made or the file is written.
    save_in_new_folders(book, path);
}

void export_weekly_summary(const QString& path, const QString& week, const std::vector<ScoreRecord>& records,
                           const ClassGroups& class_groups, const GradeColors& grade_colors,
                           const QString& template_file)
{
    QStringList days;
    for (const ScoreRecord& r : records)
        if (!days.contains(r.day)) days.append(r.day);
    // Checked here, so a week without records gets its own message rather than the one from
    // _export_summary.
    if (days.isEmpty()) throw ValueError(u"当前周次还没有计分记录"_s);
    // Distinct days are kept in record order, then sorted. yyyy-MM-dd text sorts by code point in
    // date order, so the first and last are the span's ends.
    std::sort(days.begin(), days.end(), [](const QString& a, const QString& b) { return cp_less(a, b); });
    QString label = _date_label(days.first());
    // Only the first and last days are parsed: two or more days give a span such as 9.8-9.12, one
    // day a single label.
    if (days.size() > 1) label += u'-' + _date_label(days.last());
    _export_summary(path, title_prefix() + week + u"汇总表（"_s + label + u"）"_s, records, class_groups, grade_colors,
                    template_file);
}

int export_monthly_summary(const QString& path, const QString& month, const std::vector<ScoreRecord>& records,
                           const QSet<QString>& excluded_weeks, const ClassGroups& class_groups,
                           const GradeColors& grade_colors, const QString& template_file)
{
    std::vector<ScoreRecord> kept;
    for (const ScoreRecord& r : records)
        if (!excluded_weeks.contains(r.week)) kept.push_back(r);
    // Checked before the month text, so an unusable month with nothing left gives this message
    // instead.
    if (kept.empty()) throw ValueError(u"排除所选周次后，本月没有可计入总成绩的记录"_s);

    const QStringList parts = month.split(u'-');
    bool ok = false;
    // Needs exactly one hyphen with a number after it: an MM of 09 gives 9, shown without its
    // zero. The year part goes into the title as written, unchecked.
    const int number = parts.size() == 2 ? parts[1].toInt(&ok) : 0;
    if (!ok) throw ValueError(u"月份格式应为 YYYY-MM，例如 2026-09"_s);
    const QString suffix =
        excluded_weeks.isEmpty() ? QString() : u"；不含"_s + sorted_weeks(excluded_weeks).join(u'、');
    const QString title =
        title_prefix() + parts[0] + u'年' + QString::number(number) + u"月汇总表（计入总成绩"_s + suffix + u'）';
    _export_summary(path, title, kept, class_groups, grade_colors, template_file);
    return int(kept.size());
}

}  // namespace tamsel
