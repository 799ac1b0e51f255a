// The score page's saving, week list, record table and removal.

#include "core/error.h"
#include "forms/owner.h"
#include "core/text.h"
#include "forms/ui_port.h"
#include "fluent/fluent.h"
#include "scoring/score_page.h"

#include <QSignalBlocker>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace tamsel {

void ScorePage::add_record()
{
    // Nothing on the page changes unless the record is stored.
    const bool saved = guarded(u"无法保存计分"_s, [this] {
        // A points text that is not a number throws ValueError inside guarded. The error bar shows
        // it, and nothing is stored or cleared.
        const double value = parse_points(strip_ws(points->text()));
        // Without a link, a default-constructed PhotoRecord stands in. Its id and details fill
        // archive_id, source and location.
        const PhotoRecord link = archive_record.value_or(PhotoRecord{});
        const json::Object details = details_of(link);
        store.add({.day = day->getDate().toString(u"yyyy-MM-dd"_s),
                   .week = week->text(),
                   .class_code = class_code->text(),
                   .item = item->text(),
                   .direction = direction->currentText(),
                   .points = value,
                   .archive_id = link.id,
                   .source = detail_text(details, u"数据来源"),
                   .location = detail_text(details, u"负责区域"),
                   .note = note->text()});
    });
    if (!saved) return;

    // Only points and note are cleared. Day, week, class, item and direction stay for the next
    // entry of the same kind.
    points->clear();
    note->clear();
    // The filter is switched to the saved week so the new record shows in the table. When the
    // listing fails, the record is still stored, but no success notice appears.
    const bool listed = guarded(u"无法读取计分明细"_s, [this] {
        refresh_weeks(strip_ws(week->text()));
        refresh();
    });
    points->setFocus(Qt::OtherFocusReason);
    if (listed) owner.notify(u"计分已保存"_s, u"本笔记录已加入明细和周汇总。"_s);
}

void ScorePage::refresh_weeks(const QString& selected)
{
    // Without `selected`, the previously current text is kept if it still exists. Otherwise entry
    // 0, all weeks, is chosen.
    const QString wanted = selected.isEmpty() ? filter_week->currentText() : selected;
    // Read first: a failure leaves the filter as it was.
    const QStringList labels = store.weeks();
    // Signals are blocked only after store.weeks succeeded. Clearing and refilling the filter then
    // fires no index-change signals into connected slots.
    filter_week->blockSignals(true);
    filter_week->clear();
    filter_week->addItem(u"全部周次"_s);
    filter_week->addItems(labels);
    const int found = wanted.isEmpty() ? -1 : filter_week->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
    filter_week->setCurrentIndex(found >= 0 ? found : 0);
    filter_week->blockSignals(false);
}

void ScorePage::refresh()
{
    // Entry 0 means all weeks, and the empty label makes store.records return every record.
    const QString label = filter_week->currentIndex() <= 0 ? QString() : filter_week->currentText();
    records = store.records(label);

    table->setRowCount(static_cast<int>(records.size()));
    double bonus = 0.0;
    double deduction = 0.0;
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        const ScoreRecord& r = records[static_cast<std::size_t>(i)];
        const QString cells[] = {r.day,    r.week,     r.class_code, r.item, r.direction, format_points(r.points),
                                 r.source, r.location, r.note};
        // Nine columns in the order of `cells`; id and created are not shown. Row i always matches
        // records[i], which remove_selected relies on.
        for (int column = 0; column < 9; ++column) table->setItem(i, column, new QTableWidgetItem(cells[column]));
        // Any direction other than "加分" counts as a deduction. Example: 加分 3 and 扣分 1.5 give "2 笔
        // · 加分 3 · 扣分 1.5 · 净分 1.5".
        if (r.direction == u"加分")
            bonus += r.points;
        else
            deduction += r.points;
    }
    summary->setText(format_int(static_cast<qint64>(records.size())) + u" 笔 · 加分 "_s + format_points(bonus) +
                     u" · 扣分 "_s + format_points(deduction) + u" · 净分 "_s + format_points(bonus - deduction));
}

void ScorePage::remove_selected()
{
    const int current = fluent::selectedCurrentRow(table);
    if (current < 0 || current >= static_cast<int>(records.size())) {
        owner.notify(u"请选择记录"_s, u"先选择需要删除的一笔计分。"_s, true);
        return;
    }
    // The id is taken before the confirmation dialog opens, from the records the table shows. If
    // no row with that id exists, remove returns false, and the result is not checked.
    const QString id = records[static_cast<std::size_t>(current)].id;
    if (!owner.ui().confirm(owner.window_widget(), u"确认删除"_s, u"删除后该笔分数会从汇总中移除。"_s)) return;
    guarded(u"无法删除计分"_s, [&] {
        store.remove(id);
        // Without an argument, the current filter is kept. If the removal emptied that week, the
        // filter falls back to all weeks.
        refresh_weeks();
        refresh();
    });
}

}  // namespace tamsel
