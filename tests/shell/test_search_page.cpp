// The search page: its controls, the search delay, the filters, the table rows and tooltips, and the refusals of
// "录入计分".

#include "pages_fixture.h"

#include "shell/search_helpers.h"

#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace tamsel;
using tamsel::test::PagesOwner;

namespace {

QStringList entries(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i) list.append(box->itemText(i));
    return list;
}

QStringList column(const fluent::TableView* table, int column)
{
    QStringList list;
    for (int row = 0; row < table->rowCount(); ++row) list.append(table->model()->index(row, column).data().toString());
    return list;
}

}  // namespace

class TestSearchPage final : public QObject {
    Q_OBJECT

private slots:
    void building_starts_no_search();
    void categories_workflows_first_then_stored();
    void a_burst_of_changes_runs_one_search();
    void status_filter_refreshes_at_once();
    void dates_and_captions();
    void cells_and_tooltips();
    void damaged_details_still_listed();
    void cells_follow_a_refresh_that_changes_rows();
    void first_fill_read_ahead();
    void failing_refresh_is_shown_and_keeps_the_table();
    void score_refusals();
};

// Building the page sets its captions, date range, status choices, column layout and a 250 ms
// single-shot search timer, but leaves the table empty and emits nothing; rows appear only after
// the explicit refresh_categories and refresh_search pair at the end.
void TestSearchPage::building_starts_no_search()
{
    PagesOwner owner;
    owner.add(u"2024-05-01"_s, u"活动照片"_s);
    SearchPage& page = owner.build_search();
    // The spy is made after construction, so it only sees later emissions; the inactive timer
    // checked below is what shows that construction queued no delayed search either.
    QSignalSpy searches(&page, &SearchPage::refreshed);

    QCOMPARE(owner.pages.size(), 1);
    QCOMPARE(owner.pages[0].name, u"archiveSearch"_s);
    QCOMPARE(owner.pages[0].title, u"档案查找"_s);
    QCOMPARE(owner.pages[0].subtitle, u"按功能、日期、数据来源、负责区域、周次或备注查找。双击记录打开照片。"_s);
    QVERIFY(!owner.pages[0].bottom);
    QCOMPARE(page.query->placeholderText(), u"搜索数据来源、负责区域、周次、文件名或备注"_s);
    // The default range, 2000-01-01 to 2099-12-31, covers every day the other slots add except
    // 1999-12-31, which dates_and_captions uses to show that the default range hides it.
    QCOMPARE(page.search_start->getDate(), QDate(2000, 1, 1));
    QCOMPARE(page.search_end->getDate(), QDate(2099, 12, 31));
    QCOMPARE(entries(page.status_filter),
             (QStringList{u"全部状态"_s, u"文件缺失"_s, u"无法核对"_s, u"正常"_s, u"未核对"_s}));
    QCOMPARE(page.status_filter->currentIndex(), 0);
    QCOMPARE(page.audit_button->text(), u"核对档案"_s);
    QCOMPARE(page.cleanup_button->text(), u"清理选中失效记录"_s);
    QVERIFY(page.audit_button->isEnabled() && page.cleanup_button->isEnabled());
    QCOMPARE(page.audit_summary->text(), u"核对整个档案库，不受筛选条件限制；不会自动删除记录。"_s);
    QCOMPARE(page.search_count->text(), QString());

    // Only the first four columns get fixed widths; the last column stretches to fill the view,
    // yet stays Interactive so the user can still drag it.
    QCOMPARE(page.table->columnCount(), 7);
    QStringList headers;
    for (int c = 0; c < 7; ++c) headers.append(page.table->model()->headerData(c, Qt::Horizontal).toString());
    QCOMPARE(headers,
             (QStringList{u"材料日期"_s, u"功能"_s, u"数据来源"_s, u"负责区域"_s, u"周次"_s, u"状态"_s, u"文件名"_s}));
    QCOMPARE(page.table->columnWidth(0), 115);
    QCOMPARE(page.table->columnWidth(1), 210);
    QCOMPARE(page.table->columnWidth(2), 90);
    QCOMPARE(page.table->columnWidth(3), 110);
    QVERIFY(page.table->horizontalHeader()->stretchLastSection());
    QCOMPARE(page.table->horizontalHeader()->sectionResizeMode(6), QHeaderView::Interactive);
    QCOMPARE(page.table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(page.table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(page.table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!page.table->isSortingEnabled());

    QStringList buttons;
    // Buttons are found by their text among all QPushButton children of the page, so the check
    // holds wherever the layout puts them.
    for (const QPushButton* b : page.page()->findChildren<QPushButton*>()) buttons.append(b->text());
    for (const QString& text : {u"打开照片"_s, u"打开所在目录"_s, u"录入计分"_s, u"导出当前结果 CSV"_s})
        QVERIFY2(buttons.contains(text), qPrintable(text));

    // This 250 ms single-shot timer is the delay that the burst and failure slots wait on with
    // QTRY_COMPARE.
    QCOMPARE(page.search_timer->interval(), 250);
    QVERIFY(page.search_timer->isSingleShot());
    QVERIFY(!page.search_timer->isActive());
    QCOMPARE(searches.count(), 0);
    QCOMPARE(page.table->rowCount(), 0);

    // The window's first fill: categories, then one search.
    page.refresh_categories();
    // Refilling the category box must not arm the timer; if it did, the first fill would run a
    // second, delayed search after the explicit one.
    QVERIFY(!page.search_timer->isActive());
    page.refresh_search();
    QCOMPARE(page.table->rowCount(), 1);
    QCOMPARE(page.search_count->text(), u"找到 1 张照片"_s);
}

// The category box lists the catch-all entry, then the workflows' categories, then any other
// stored category once, ordered by its newest record.
void TestSearchPage::categories_workflows_first_then_stored()
{
    PagesOwner owner;
    owner.build_workflows();
    SearchPage& page = owner.build_search();
    page.refresh_categories();
    // With no photos stored, the box still holds the catch-all entry and the workflow categories,
    // and the search reports that nothing was found.
    QCOMPARE(entries(page.search_category),
             (QStringList{u"全部分类"_s, u"三项竞赛"_s, u"班主任夜自修早读驻班签到表"_s, u"活动照片"_s}));
    QCOMPARE(page.search_category->currentIndex(), 0);
    page.refresh_search();
    QCOMPARE(page.search_count->text(), u"没有匹配的照片，请导入材料或调整筛选条件。"_s);

    // Older categories once, after the workflows', in the order of their newest record.
    owner.add(u"2023-01-01"_s, u"宿舍卫生"_s);
    // 宿舍卫生's newest record is 2023-01-01 and 晚归登记's is 2024-01-01, so 晚归登记 comes first; 活动照片
    // already comes from the workflows and is not repeated.
    owner.add(u"2024-01-01"_s, u"晚归登记"_s);
    owner.add(u"2022-01-01"_s, u"宿舍卫生"_s, {}, {}, u"other.png"_s);
    owner.add(u"2021-01-01"_s, u"活动照片"_s);
    page.refresh_categories();
    QCOMPARE(entries(page.search_category), (QStringList{u"全部分类"_s, u"三项竞赛"_s, u"班主任夜自修早读驻班签到表"_s,
                                                         u"活动照片"_s, u"晚归登记"_s, u"宿舍卫生"_s}));

    // Index 5 is 宿舍卫生 in the list above, so both of its records are listed, and no other.
    page.search_category->setCurrentIndex(5);
    page.refresh_search();
    QCOMPARE(column(page.table, 1), (QStringList{u"宿舍卫生"_s, u"宿舍卫生"_s}));
    page.search_category->setCurrentIndex(0);
    page.refresh_search();
    // Back on the catch-all entry, all four stored records are listed.
    QCOMPARE(page.table->rowCount(), 4);
}

// Each edit restarts the single-shot timer, so three quick edits produce one search, and that
// search uses the final text.
void TestSearchPage::a_burst_of_changes_runs_one_search()
{
    PagesOwner owner;
    // Letters that no archived file name holds: its id part is hexadecimal.
    owner.add(u"2024-05-01"_s, u"活动照片"_s, {}, u"xyz"_s);
    owner.add(u"2024-05-02"_s, u"活动照片"_s, {}, u"xy"_s);
    SearchPage& page = owner.build_search();
    page.refresh_categories();
    page.refresh_search();
    QSignalSpy searches(&page, &SearchPage::refreshed);

    page.query->setText(u"x"_s);
    page.query->setText(u"xy"_s);
    page.query->setText(u"xyz"_s);
    QVERIFY(page.search_timer->isActive());
    QCOMPARE(searches.count(), 0);
    // QTRY_COMPARE spins the event loop until the timer fires; exactly one refreshed signal
    // follows.
    QTRY_COMPARE(searches.count(), 1);
    QCOMPARE(page.records().size(), 1u);
    QCOMPARE(page.records()[0].note, u"xyz"_s);

    // Category and dates use the same delay.
    page.search_category->setCurrentIndex(page.search_category->findText(u"活动照片"_s));
    QVERIFY(page.search_timer->isActive());
    page.search_end->setDate(QDate(2024, 5, 1));
    QVERIFY(page.search_timer->isActive());
    QCOMPARE(searches.count(), 1);
    // Stopping the timer keeps the pending search from firing in the middle of the next step.
    page.search_timer->stop();

    // White space only restricts nothing.
    page.query->setText(u" \u3000 "_s);
    page.search_end->setDate(QDate(2099, 12, 31));
    page.search_timer->stop();
    page.refresh_search();
    QCOMPARE(page.table->rowCount(), 2);
}

// Unlike the text, category and date, the status filter searches synchronously: each change emits
// refreshed once and leaves the timer idle.
void TestSearchPage::status_filter_refreshes_at_once()
{
    PagesOwner owner;
    owner.add(u"2024-05-01"_s, u"活动照片"_s);
    owner.add(u"2024-05-02"_s, u"活动照片"_s);
    SearchPage& page = owner.build_search();
    page.refresh_categories();
    page.refresh_search();
    QSignalSpy searches(&page, &SearchPage::refreshed);

    // Before any audit every record is "未核对".
    page.status_filter->setCurrentText(u"文件缺失"_s);
    // One change gives one refresh; after the four changes below the count reaches 4.
    QCOMPARE(searches.count(), 1);
    QVERIFY(!page.search_timer->isActive());
    QCOMPARE(page.table->rowCount(), 0);
    // Both statuses also match nothing, because no audit has run.
    for (const QString& status : {u"正常"_s, u"无法核对"_s}) {
        page.status_filter->setCurrentText(status);
        QCOMPARE(page.table->rowCount(), 0);
    }
    page.status_filter->setCurrentText(u"未核对"_s);
    QCOMPARE(page.table->rowCount(), 2);
    QCOMPARE(column(page.table, 5), (QStringList{u"未核对"_s, u"未核对"_s}));
    QCOMPARE(searches.count(), 4);
}

// Rows are ordered newest day first, and the default start date hides the 1999 record.
void TestSearchPage::dates_and_captions()
{
    PagesOwner owner;
    owner.add(u"2024-05-01"_s, u"活动照片"_s);
    owner.add(u"2024-05-02"_s, u"活动照片"_s);
    owner.add(u"1999-12-31"_s, u"活动照片"_s);
    SearchPage& page = owner.build_search();
    page.refresh_categories();
    page.refresh_search();
    QCOMPARE(column(page.table, 0), (QStringList{u"2024-05-02"_s, u"2024-05-01"_s}));

    page.search_start->setDate(QDate(2024, 5, 2));
    // A start date after the end date clears the table and shows a caption instead of a count; the
    // date changes arm the timer, but refresh_search is called directly.
    page.search_end->setDate(QDate(2024, 5, 1));
    page.refresh_search();
    QCOMPARE(page.table->rowCount(), 0);
    QCOMPARE(page.search_count->text(), u"开始日期不能晚于结束日期。"_s);

    page.search_end->setDate(QDate(2024, 5, 2));
    page.refresh_search();
    QCOMPARE(column(page.table, 0), QStringList{u"2024-05-02"_s});
    QCOMPARE(page.search_count->text(), u"找到 1 张照片"_s);

    // Moving the start to 1990 brings the 1999-12-31 record into range, so three rows are listed.
    page.search_start->setDate(QDate(1990, 1, 1));
    page.refresh_search();
    QCOMPARE(column(page.table, 0), (QStringList{u"2024-05-02"_s, u"2024-05-01"_s, u"1999-12-31"_s}));
    QCOMPARE(page.search_count->text(), u"找到 3 张照片"_s);
    // Stops the timer that the date change armed.
    page.search_timer->stop();
}

void TestSearchPage::cells_and_tooltips()
{
    PagesOwner owner;
    // 负责区域 is stored empty, and 统计人 is a key that no column shows.
    const PhotoRecord competition = owner.add(
        u"2024-05-01"_s, u"三项竞赛"_s,
        {{u"数据来源"_s, u"学生会"_s}, {u"负责区域"_s, QString()}, {u"周次"_s, u"第2周"_s}, {u"统计人"_s, u"王老师"_s}},
        QString(), u"IMG_0815.JPG"_s);
    // The HTML-like note is used below to show that tooltip text is escaped.
    const PhotoRecord older = owner.add(u"2024-04-01"_s, u"宿舍检查"_s, {}, u"<b>晚检</b>"_s);
    // Details are replaced straight in the database with only a 楼栋 key; the expected row then
    // shows 寝室 as the source and 7号楼 as the area, although neither 数据来源 nor 负责区域 is stored.
    owner.exec(u"UPDATE photos SET details=? WHERE id=?"_s, {u"{\"楼栋\": \"7号楼\"}"_s, older.id});
    SearchPage& page = owner.build_search();
    page.refresh_search();

    QCOMPARE(page.table->rowCount(), 2);
    QCOMPARE(page.records().size(), 2u);
    // The empty 负责区域 cell stays empty, the status is 未核对 because no audit has run, and the file
    // name is the last part of the archived path, not the original IMG_0815.JPG.
    const QStringList first = {u"2024-05-01"_s,
                               u"三项竞赛"_s,
                               u"学生会"_s,
                               QString(),
                               u"第2周"_s,
                               u"未核对"_s,
                               search::last_component(competition.path)};
    const QStringList second = {u"2024-04-01"_s,
                                u"宿舍检查"_s,
                                u"寝室"_s,
                                u"7号楼"_s,
                                QString(),
                                u"未核对"_s,
                                search::last_component(older.path)};
    for (int c = 0; c < 7; ++c) {
        QCOMPARE(page.table->model()->index(0, c).data().toString(), first[c]);
        QCOMPARE(page.table->model()->index(1, c).data().toString(), second[c]);
    }
    // The archived name holds no slash and ends in lowercase .jpg, while the original name ends in
    // .JPG.
    QVERIFY(!first[6].contains(u'/') && first[6].endsWith(u".jpg"_s));

    // Six lines: original name, source, area, week, note and archived path; the empty area reads
    // 待确认 here although its cell is empty, and 统计人 is left out.
    const QString tooltip =
        u"原文件：IMG_0815.JPG\n数据来源：学生会\n负责区域：待确认\n周次：第2周\n备注：\n归档："_s + competition.path;
    QCOMPARE(search::row_tooltip(competition.original, search::parse_details(competition.details), competition.note,
                                 competition.path),
             tooltip);
    QCOMPARE(tooltip.split(u'\n').size(), 6);
    // Every cell of the row carries the same tooltip, passed through tooltip_markup.
    for (int c = 0; c < 7; ++c)
        QCOMPARE(page.table->model()->index(0, c).data(Qt::ToolTipRole).toString(), search::tooltip_markup(tooltip));
    // Outside text never becomes markup.
    QVERIFY(page.table->model()->index(1, 0).data(Qt::ToolTipRole).toString().contains(u"&lt;b&gt;晚检&lt;/b&gt;"_s));
}

// Details truncated into invalid JSON do not drop the record: its row stays, with empty source,
// area and week cells.
void TestSearchPage::damaged_details_still_listed()
{
    PagesOwner owner;
    const PhotoRecord good = owner.add(u"2024-05-02"_s, u"三项竞赛"_s, {{u"数据来源"_s, u"学生会"_s}});
    const PhotoRecord bad = owner.add(u"2024-05-01"_s, u"三项竞赛"_s, {}, u"损坏"_s);
    owner.exec(u"UPDATE photos SET details=? WHERE id=?"_s, {u"{\"数据来源\": \"学生"_s, bad.id});
    SearchPage& page = owner.build_search();
    page.refresh_search();

    QCOMPARE(page.table->rowCount(), 2);
    // The damaged record has the older day, so it is the second row.
    QCOMPARE(page.records()[1].id, bad.id);
    QCOMPARE(page.table->model()->index(1, 2).data().toString(), QString());
    QCOMPARE(page.table->model()->index(1, 3).data().toString(), QString());
    QCOMPARE(page.table->model()->index(1, 4).data().toString(), QString());
    QCOMPARE(page.table->model()->index(0, 2).data().toString(), u"学生会"_s);
    // Its raw text stays searchable.
    page.query->setText(u"\"学生"_s);
    page.search_timer->stop();
    page.refresh_search();
    QCOMPARE(page.table->rowCount(), 2);
    // good is only needed for being stored, so its value is marked unused.
    Q_UNUSED(good);
}

void TestSearchPage::cells_follow_a_refresh_that_changes_rows()
{
    PagesOwner owner;
    const PhotoRecord a = owner.add(u"2024-05-02"_s, u"三项竞赛"_s, {{u"数据来源"_s, u"学生会"_s}});
    const PhotoRecord b = owner.add(u"2024-05-01"_s, u"三项竞赛"_s, {{u"数据来源"_s, u"学生会"_s}}, u"b"_s);
    SearchPage& page = owner.build_search();
    page.refresh_search();
    QCOMPARE(column(page.table, 2), (QStringList{u"学生会"_s, u"学生会"_s}));
    // Selects the second row, which will no longer exist after the refresh below.
    page.table->setCurrentCell(1, 0);

    // Details read before under one text now hold another; the first row goes away.
    owner.exec(u"UPDATE photos SET details=? WHERE id=?"_s, {u"{\"数据来源\": \"宿管\", \"周次\": \"第3周\"}"_s, b.id});
    owner.exec(u"DELETE FROM photos WHERE id=?"_s, {a.id});
    page.refresh_search();
    QCOMPARE(page.table->rowCount(), 1);
    QCOMPARE(page.table->currentRow(), -1);
    QCOMPARE(column(page.table, 2), QStringList{u"宿管"_s});
    QCOMPARE(column(page.table, 4), QStringList{u"第3周"_s});
    QVERIFY(page.table->model()->index(0, 0).data(Qt::ToolTipRole).toString().contains(u"宿管"_s));
    QVERIFY(!page.table->model()->index(1, 0).isValid());
}

// A FirstSearch read with the initial arguments is handed to the page and used by the first
// refresh that asks for the same thing; otherwise the page runs its own search.
void TestSearchPage::first_fill_read_ahead()
{
    PagesOwner owner;
    owner.add(u"2024-05-01"_s, u"宿舍卫生"_s, {}, u"xyz"_s);  // no hexadecimal file name id holds it
    owner.add(u"2024-05-02"_s, u"活动照片"_s);
    {
        // Taken when the first refresh asks for what was read.
        SearchPage& page = owner.build_search();
        page.take_first_search(std::make_unique<FirstSearch>(owner.archive(), SearchPage::initial_arguments()));
        page.refresh_categories();
        // This owner builds no workflows, so only stored categories follow the catch-all entry,
        // newest first: 活动照片 (2024-05-02), then 宿舍卫生.
        QCOMPARE(entries(page.search_category), (QStringList{u"全部分类"_s, u"活动照片"_s, u"宿舍卫生"_s}));
        page.refresh_search();
        QCOMPARE(column(page.table, 1), (QStringList{u"活动照片"_s, u"宿舍卫生"_s}));
        // Deleting the page and clearing the pointer lets the next build_search make a fresh page
        // for the following case.
        delete owner.search;
        owner.search = nullptr;
    }
    {
        // A refresh that asks for something else searches.
        SearchPage& page = owner.build_search();
        page.take_first_search(std::make_unique<FirstSearch>(owner.archive(), SearchPage::initial_arguments()));
        // A changed query no longer matches the initial arguments, so the refresh runs a real
        // search and finds only the xyz note.
        page.query->setText(u"xyz"_s);
        page.search_timer->stop();
        page.refresh_search();
        QCOMPARE(column(page.table, 1), QStringList{u"宿舍卫生"_s});
        delete owner.search;
        owner.search = nullptr;
    }
    {
        // One read from another archive is not taken.
        QTemporaryDir other;
        const Archive elsewhere(other.filePath(u"archive"_s));
        SearchPage& page = owner.build_search();
        // The read comes from an empty archive elsewhere; it is not used, and both records of this
        // archive are listed.
        page.take_first_search(std::make_unique<FirstSearch>(elsewhere, SearchPage::initial_arguments()));
        page.refresh_categories();
        page.refresh_search();
        QCOMPARE(page.table->rowCount(), 2);
        delete owner.search;
        owner.search = nullptr;
    }
    // A failed reading fails the refresh that takes it, as the search would have.
    QVERIFY(QFile::remove(owner.archive().db));
    SearchPage& page = owner.build_search();
    page.take_first_search(std::make_unique<FirstSearch>(owner.archive(), SearchPage::initial_arguments()));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, page.refresh_categories());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, page.refresh_search());
    QCOMPARE(page.table->rowCount(), 0);
}

void TestSearchPage::failing_refresh_is_shown_and_keeps_the_table()
{
    PagesOwner owner;
    owner.add(u"2024-05-01"_s, u"活动照片"_s);
    SearchPage& page = owner.build_search();
    page.refresh_search();
    QCOMPARE(page.table->rowCount(), 1);

    // An index that is no database any more.
    QFile index(owner.archive().db);
    QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    index.write(QByteArray(4096, 'x'));
    index.close();

    // A direct call throws to its caller; after it and the status-filter change together, exactly
    // one notice, titled 查找失败, has been recorded, and the table and record list keep their earlier
    // single row.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, page.refresh_search());
    page.status_filter->setCurrentIndex(4);
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(owner.notices[0].title, u"查找失败"_s);
    QVERIFY(owner.notices[0].error);
    QVERIFY(!owner.notices[0].message.isEmpty());
    QCOMPARE(page.table->rowCount(), 1);
    QCOMPARE(page.records().size(), 1u);

    page.query->setText(u"x"_s);
    // The delayed search fails as well; QTRY waits for the timer and a second 查找失败 notice.
    QTRY_COMPARE(owner.notices.size(), 2u);
    QCOMPARE(owner.notices[1].title, u"查找失败"_s);
}

void TestSearchPage::score_refusals()
{
    PagesOwner owner;
    owner.add(u"2024-05-01"_s, u"活动照片"_s);
    SearchPage& page = owner.build_search();
    page.refresh_search();

    // With nothing selected, the first refusal asks for a photo to be chosen.
    page.score_selected();
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(owner.notices[0].title, u"请选择照片"_s);
    QCOMPARE(owner.notices[0].message, u"先选择一张三项竞赛归档照片。"_s);
    QVERIFY(owner.notices[0].error);

    // The only record is 活动照片, not 三项竞赛, so selecting it gives the second refusal.
    page.table->setCurrentCell(0, 0);
    page.score_selected();
    QCOMPARE(owner.notices.size(), 2u);
    QCOMPARE(owner.notices[1].title, u"不能录入"_s);
    QCOMPARE(owner.notices[1].message, u"只有三项竞赛归档材料可以关联计分。"_s);
}

QTEST_MAIN(TestSearchPage)
#include "test_search_page.moc"
