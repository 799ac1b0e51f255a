/*
 * Runs the score page's two summary exports. Each reads the page's week filter or month fields and
 * takes the records from the page's store. It then asks for a target through the owner's save
 * dialog and lets may_write_as stop it. The records go to the workbook writer together with the
 * groups and colors configured in the owner's settings. Every outcome ends in an owner
 * notification. A NotDurableError is reported as a finished export, with its message flagged. The
 * ScorePage members forward here with the default empty template argument.
 */
#include "scoring/score_page_export.h"

#include "core/competition_groups.h"
#include "core/error.h"
#include "core/naming.h"
#include "core/settings.h"
#include "core/text.h"
#include "fluent/fluent.h"
#include "forms/owner.h"
#include "forms/ui_port.h"
#include "scoring/score_export.h"
#include "scoring/score_page.h"

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

const QString& workbook_filter()
{
    static const QString filter = u"Excel 工作簿 (*.xlsx)"_s;
    return filter;
}

// A file name holds at most 255 bytes of UTF-8 here and 255 UTF-16 units on Windows (never more than the bytes).
constexpr qsizetype kNameBytes = 255;

// `head` + `part` + `tail`, `part` cut at a code point where the whole would not fit in a file name.
QString fitted_name(const QString& head, const QString& part, const QString& tail)
{
    // UTF-8 bytes left for the week part. With head "三项竞赛" (12 bytes) and tail "汇总表.xlsx" (14
    // bytes), room is 255 − 12 − 14 = 229. When head and tail alone exceed the limit, room is
    // negative and nothing of `part` is kept.
    qsizetype room = kNameBytes - head.toUtf8().size() - tail.toUtf8().size();
    QString kept;
    // Walks code points rather than UTF-16 units, so a surrogate pair is never split. The loop
    // stops at the first code point that does not fit, so the kept text is always a prefix of
    // `part`.
    for (const char32_t c : part.toUcs4()) {
        // The UTF-8 length of one code point: 1 byte below U+0080, 2 below U+0800, 3 below
        // U+10000, else 4.
        const qsizetype bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes > room) break;
        room -= bytes;
        kept += QString::fromUcs4(&c, 1);
    }
    return head + kept + tail;
}

}  // namespace

QSet<QString> parse_excluded_weeks(const QString& text)
{
    QSet<QString> weeks;
    // Works on a copy, because replace changes its string. Full-width commas count as separators,
    // so "第1周，第2周, ,第1周" gives {"第1周", "第2周"}.
    for (const QString& part : QString(text).replace(u'，', u',').split(u',')) {
        const QString label = strip_ws(part);
        if (!label.isEmpty()) weeks.insert(label);
    }
    return weeks;
}

void export_week(ScorePage& page, const QString& template_file)
{
    Owner& owner = page.owner;
    // Entry 0 is "全部周次", which refresh_weeks always puts first, and -1 means the filter is empty.
    // A concrete week is required.
    if (page.filter_week->currentIndex() <= 0) {
        owner.notify(u"请选择周次"_s, u"导出前请在“查看”中选择一个周次。"_s, true);
        return;
    }
    const QString week = page.filter_week->currentText();
    const std::vector<ScoreRecord> records = page.store.records(week);
    // The label goes into the file name as far as a file name can hold it; the workbook keeps it as typed.
    const QString chosen = owner.ui().save_file_name(
        owner.window_widget(), u"导出周汇总"_s,
        desktop_file(fitted_name(u"三项竞赛"_s, file_name_part(week), u"汇总表.xlsx"_s)), workbook_filter(), u"xlsx"_s);
    if (chosen.isEmpty()) return;
    // The dialog's name gets the .xlsx suffix. may_write_as receives both names, and a false
    // result ends the command silently.
    const QString path = with_suffix(chosen, u".xlsx"_s);
    if (!may_write_as(owner.ui(), owner.window_widget(), chosen, path)) return;
    try {
        const json::Object& data = owner.settings().data;
        export_weekly_summary(path, week, records, configured_groups(data), configured_colors(data), template_file);
    } catch (const NotDurableError& e) {
        owner.notify(u"导出完成"_s, e.message(), true);  // in place, but the user must know it may not last
        return;
    } catch (const Error& e) {
        owner.notify(u"导出失败"_s, e.message(), true);
        return;
    }
    owner.notify(u"导出完成"_s, path);
}

void export_month_summary(ScorePage& page, const QString& template_file)
{
    Owner& owner = page.owner;
    // month_records validates the trimmed month before any file access. Its ValueError is the only
    // one caught here, so a bad month ends the command before the dialog opens.
    const QString month = strip_ws(page.export_month->text());
    const QSet<QString> excluded = parse_excluded_weeks(page.excluded_weeks->text());
    std::vector<ScoreRecord> records;
    try {
        records = page.store.month_records(month);
    } catch (const ValueError& e) {
        owner.notify(u"月份无效"_s, e.message(), true);
        return;
    }
    // The month is used as typed. month_records has already limited it to seven code points, so no
    // fitting is needed.
    const QString chosen = owner.ui().save_file_name(owner.window_widget(), u"导出月汇总"_s,
                                                     desktop_file(u"三项竞赛"_s + month + u"月汇总表.xlsx"_s),
                                                     workbook_filter(), u"xlsx"_s);
    if (chosen.isEmpty()) return;
    const QString path = with_suffix(chosen, u".xlsx"_s);
    if (!may_write_as(owner.ui(), owner.window_widget(), chosen, path)) return;
    // The number of records export_monthly_summary reports, shown as "计入 N 笔".
    int count = 0;
    try {
        const json::Object& data = owner.settings().data;
        count = export_monthly_summary(path, month, records, excluded, configured_groups(data), configured_colors(data),
                                       template_file);
    } catch (const NotDurableError& e) {
        owner.notify(u"月汇总导出完成"_s, e.message(), true);
        return;
    } catch (const Error& e) {
        owner.notify(u"导出失败"_s, e.message(), true);
        return;
    }
    // The excluded labels as the user typed them, whether or not any record carries them. "无" is
    // shown when none were typed.
    const QStringList labels = sorted_weeks(excluded);
    owner.notify(u"月汇总导出完成"_s, u"计入 "_s + QString::number(count) + u" 笔；不计入周次："_s +
                                          (labels.isEmpty() ? u"无"_s : labels.join(u'、')) + u"。\n"_s + path);
}

void ScorePage::export_week()
{
    tamsel::export_week(*this);
}

void ScorePage::export_month_summary()
{
    tamsel::export_month_summary(*this);
}

}  // namespace tamsel
