// The score page through its public operations, with a fake owner, scripted dialogs and a fixed clock.

#include "../support/fake_owner.h"
#include "../support/table_clicks.h"
#ifdef Q_OS_LINUX
#include "../support/unsynced.h"
#endif

#include "core/competition_groups.h"
#include "core/error.h"
#include "scoring/score_items.h"
#include "scoring/score_page.h"
#include "scoring/score_store.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace tamsel;
using namespace Qt::StringLiterals;

namespace {

// Widgets nobody owns (a window's pop-ups have their owner as parent).
qsizetype parentless_widgets()
{
    // Counts top-level widgets; comparing the count before and after shows whether a failed
    // construction left any widget without an owner.
    const QWidgetList all = QApplication::allWidgets();
    return std::count_if(all.begin(), all.end(), [](const QWidget* w) { return !w->parent(); });
}

// Types `text` key by key; QTest::keyClicks takes ASCII only.
void type_text(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // Each character goes as the event's text with Qt::Key_unknown, so Chinese characters
        // reach the line edit as typed input.
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QDateTime at(int year, int month, int day)
{
    // All dates use the same time of day, so only the date matters to the clock.
    return QDateTime(QDate(year, month, day), QTime(9, 0, 0));
}

QStringList entries(const QComboBox* box)
{
    QStringList out;
    // Item texts in combo order, for comparing whole lists.
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Every photo shares one path; the linked label ends with its last component, and the default id
// is the one later checks expect after a link.
PhotoRecord photo(const QString& day, const QString& details, const QString& id = u"0123456789abcdef0123456789abcdef"_s)
{
    PhotoRecord r;
    r.id = id;
    r.day = day;
    r.category = u"三项竞赛"_s;
    r.kind = u"三项竞赛记录表"_s;
    r.path = u"2026/三项竞赛/20260910_三项竞赛/01_原始材料/20260910_寝室_A栋_001.jpg"_s;
    r.details = details;
    return r;
}

// Details with a source, an area and a week; prefill reads the week into the week field, and
// saving copies source and area into the record.
const QString kSeptemberDetails = uR"({"数据来源": "寝室", "负责区域": "A栋", "周次": "第2周"})"_s;

// The page over a fresh home; `seed` runs on the store file before the page exists.
struct Fixture {
    FakeOwner owner;
    // Codes the class index callback returns; read anew at every refresh, so a test can change
    // them after construction.
    QStringList indexed;
    // When set, the class index callback throws a DatabaseError instead of returning the codes.
    bool index_fails = false;
    std::unique_ptr<ScorePage> page;

    // seed writes through its own ScoreStore on the page's future file with the same clock, so the
    // page sees those records when it is built; settings edits the owner's settings before the
    // page reads them.
    explicit Fixture(QDateTime now = at(2026, 9, 10), const std::function<void(ScoreStore&)>& seed = {},
                     const std::function<void(json::Object&)>& settings = {})
    {
        if (seed) {
            ScoreStore store(QDir(owner.home.path()).filePath(SCORE_FILE_NAME.toString()), [now] { return now; });
            seed(store);
        }
        if (settings) settings(owner.settings().data);
        page = std::make_unique<ScorePage>(
            owner,
            [this] {
                // The callback captures this and reads index_fails and indexed on each call, so
                // the Fixture has to stay where it was built while the page lives.
                if (index_fails) throw DatabaseError(u"database is locked"_s);
                return indexed;
            },
            [now] { return now; });
    }

    // The page's own store, so checks see exactly what the page saved.
    ScoreStore& store() { return page->store; }

    // Sets only the four text fields; direction, day, note and any link stay as they were.
    void fill(const QString& week, const QString& class_code, const QString& item, const QString& points)
    {
        page->week->setText(week);
        page->class_code->setText(class_code);
        page->item->setText(item);
        page->points->setText(points);
    }

    // Tests call this only after a notice is expected.
    const Notice& last() const { return owner.notices.back(); }
};

// Every seeded record uses class Z2101 and has no archive link, source, location or note.
ScoreInput scored(const QString& day, const QString& week, const QString& item, const QString& direction, double points)
{
    return ScoreInput{.day = day,
                      .week = week,
                      .class_code = u"Z2101"_s,
                      .item = item,
                      .direction = direction,
                      .points = points,
                      .archive_id = {},
                      .source = {},
                      .location = {},
                      .note = {}};
}

void no_groups(json::Object& data)
{
    json::Object groups;
    // Every group is present but empty, so no class is configured.
    for (QStringView name : GROUP_NAMES) groups.insert(name.toString(), json::Array{});
    data.insert(u"competition_groups"_s, groups);
}

}  // namespace

class TestScorePage final : public QObject {
    Q_OBJECT

private slots:
    void construction()
    {
        // One bonus and three deductions on three days, two of them in week 2.
        Fixture f(at(2026, 9, 10), [](ScoreStore& s) {
            s.add(scored(u"2026-09-01"_s, u"第1周"_s, u"迟到"_s, u"扣分"_s, 1));
            s.add(scored(u"2026-09-08"_s, u"第2周"_s, u"征文加分"_s, u"加分"_s, 1));
            s.add(scored(u"2026-09-08"_s, u"第2周"_s, u"寝室"_s, u"扣分"_s, 1));
            s.add(scored(u"2026-09-09"_s, u"第2周"_s, u"早退"_s, u"扣分"_s, 0.5));
        });
        ScorePage& p = *f.page;
        QCOMPARE(f.owner.pages.size(), 1u);
        QCOMPARE(f.owner.pages[0].name, u"competitionScores"_s);
        QCOMPARE(f.owner.pages[0].title, u"三项竞赛计分"_s);
        QCOMPARE(f.owner.pages[0].subtitle, u"按归档材料逐笔录入最终加分或扣分；周汇总由明细自动生成。"_s);
        QVERIFY(!f.owner.pages[0].bottom);
        QCOMPARE(p.page->objectName(), u"competitionScores"_s);
        QVERIFY(QFile::exists(QDir(f.owner.home.path()).filePath(SCORE_FILE_NAME.toString())));

        QCOMPARE(entries(p.direction), (QStringList{u"扣分"_s, u"加分"_s}));
        QCOMPARE(p.direction->currentText(), u"扣分"_s);
        // Used items, newest first, a default one only at its default place; bonus-only ones left out.
        const QStringList used{u"早退"_s, u"迟到"_s};
        // Used deduction items follow the defaults, newest first: 早退 (09-09) before 迟到 (09-01); 寝室
        // is used too but already sits in DEDUCTION_ITEMS, and 征文加分 is a bonus item.
        QCOMPARE(entries(p.item), DEDUCTION_ITEMS + used);
        QCOMPARE(p.item->text(), u"纪律扣分"_s);
        QCOMPARE(p.class_code->text(), DEFAULT_CLASS_GROUPS.front().second.front());
        QVERIFY(p.week->text().isEmpty());
        QVERIFY(p.points->text().isEmpty());
        QVERIFY(p.note->text().isEmpty());
        QCOMPARE(p.day->getDate(), QDate(2026, 9, 10));
        QCOMPARE(p.linked->text(), u"未关联归档照片；也可以直接录入。"_s);
        QVERIFY(!p.archive_record);
        QCOMPARE(p.export_month->text(), u"2026-09"_s);
        // Weeks after the all-weeks entry are newest first, and the filter starts on all weeks.
        QCOMPARE(entries(p.filter_week), (QStringList{u"全部周次"_s, u"第2周"_s, u"第1周"_s}));
        QCOMPARE(p.filter_week->currentIndex(), 0);
        QCOMPARE(p.table->rowCount(), 4);
        QCOMPARE(p.table->columnCount(), 9);
        QCOMPARE(p.table->horizontalHeaderItem(8)->text(), u"备注"_s);
        // Bonus 1; deductions 1 + 1 + 0.5 = 2.5; net 1 − 2.5 = −1.5.
        QCOMPARE(p.summary->text(), u"4 笔 · 加分 1 · 扣分 2.5 · 净分 -1.5"_s);
        QCOMPARE(p.export_week_button->text(), u"导出当前周汇总 Excel"_s);
        QCOMPARE(p.export_month_button->text(), u"导出月汇总 Excel"_s);
        QVERIFY(f.owner.notices.empty());
    }

    void empty_store_and_no_classes()
    {
        Fixture f(at(2026, 10, 3), {}, no_groups);
        ScorePage& p = *f.page;
        QCOMPARE(entries(p.filter_week), QStringList{u"全部周次"_s});
        QCOMPARE(p.table->rowCount(), 0);
        QCOMPARE(p.summary->text(), u"0 笔 · 加分 0 · 扣分 0 · 净分 0"_s);
        QCOMPARE(p.class_code->count(), 0);
        // With no configured class there is no choice to put in the field, so it stays empty.
        QVERIFY(p.class_code->text().isEmpty());
        QCOMPARE(p.export_month->text(), u"2026-10"_s);
        // In October no weeks are excluded by default.
        QVERIFY(p.excluded_weeks->text().isEmpty());
    }

    void item_choices_on_direction_change_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("after");
        // Switching to 加分: a default item that is deduction-only gives way to the first bonus
        // item, a default in both lists stays, typed text outside the defaults stays, empty text
        // is filled, and a padded default counts as typed text.
        QTest::newRow("deduction-only default") << u"寝室"_s << BONUS_ITEMS.first();
        QTest::newRow("mixed default") << u"纪律扣分"_s << u"纪律扣分"_s;
        QTest::newRow("typed temporary") << u"征文加分"_s << u"征文加分"_s;
        QTest::newRow("empty") << QString() << BONUS_ITEMS.first();
        QTest::newRow("padded default is temporary") << u" 寝室"_s << u" 寝室"_s;
    }

    void item_choices_on_direction_change()
    {
        QFETCH(QString, shown);
        QFETCH(QString, after);
        Fixture f;
        f.page->item->setText(shown);
        // Changing the direction refills the item list by itself; no explicit update call is
        // needed.
        f.page->direction->setCurrentText(u"加分"_s);
        QCOMPARE(entries(f.page->item), BONUS_ITEMS);
        QCOMPARE(f.page->item->text(), after);
    }

    void item_choices_keep_used_items_per_direction()
    {
        Fixture f;
        f.fill(u"第1周"_s, u"Z2101"_s, u"征文加分"_s, u"2"_s);
        f.page->direction->setCurrentText(u"加分"_s);
        // Two bonus records: 征文加分 is not a default bonus item, 卫生优胜 is one.
        f.page->add_record();
        f.fill(u"第1周"_s, u"Z2101"_s, u"卫生优胜"_s, u"2"_s);
        f.page->add_record();
        // Rereads the used bonus items: only 征文加分 follows BONUS_ITEMS, since 卫生优胜 already sits
        // among the defaults.
        f.page->update_items(u"加分"_s);
        const QStringList used{u"征文加分"_s};
        QCOMPARE(entries(f.page->item), BONUS_ITEMS + used);
        f.page->direction->setCurrentText(u"扣分"_s);
        // No deduction has been used yet, so only the defaults are listed.
        QCOMPARE(entries(f.page->item), DEDUCTION_ITEMS);
        // 卫生优胜 is a default item the deductions do not list.
        QCOMPARE(f.page->item->text(), DEDUCTION_ITEMS.first());
    }

    void class_choices()
    {
        Fixture f(at(2026, 9, 10), {}, [](json::Object& data) {
            json::Object groups;
            groups.insert(u"大学组"_s, json::Array{json::Value(u"Z2101"_s), json::Value(u"Z2102"_s)});
            groups.insert(u"高中组-技师"_s, json::Array{json::Value(u"J2401"_s)});
            data.insert(u"competition_groups"_s, groups);
        });
        ScorePage& p = *f.page;
        // Configured classes come in group order, then in their order inside each group.
        QCOMPARE(entries(p.class_code), (QStringList{u"Z2101"_s, u"Z2102"_s, u"J2401"_s}));

        // The index brings a repeat (Z260101), a code that is already configured (Z2102) and a
        // full-width code.
        f.indexed = {u"Z260101"_s, u"Z2102"_s, u"J2601"_s, u"Z260101"_s, u"Ｚ1"_s};
        p.class_code->setText(u"X9"_s);
        p.refresh_class_choices();
        // Extra codes follow the configured ones, sorted and without repeats: J2601 before
        // Z260101, the full-width code last, and Z2102 is not added again.
        QCOMPARE(entries(p.class_code),
                 (QStringList{u"Z2101"_s, u"Z2102"_s, u"J2401"_s, u"J2601"_s, u"Z260101"_s, u"Ｚ1"_s}));
        // Text typed into the field survives a refresh even when it matches no choice.
        QCOMPARE(p.class_code->text(), u"X9"_s);

        p.class_code->setText(QString());
        p.refresh_class_choices();
        // An empty field takes the first choice.
        QCOMPARE(p.class_code->text(), u"Z2101"_s);

        // A failing class index: an error bar, the field as it was.
        f.index_fails = true;
        p.class_code->setText(u"J2601"_s);
        p.refresh_class_choices();
        QCOMPARE(f.last().title, u"无法读取班级列表"_s);
        QVERIFY(f.last().error);
        // The six choices from the last successful refresh stay.
        QCOMPARE(p.class_code->count(), 6);
        QCOMPARE(p.class_code->text(), u"J2601"_s);
    }

    void construction_fails_with_the_class_index()
    {
        FakeOwner owner;
        const qsizetype before = parentless_widgets();
        // The index callback throws during construction, and the exception reaches the caller.
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, ScorePage(owner, []() -> QStringList { throw DatabaseError(u"database is locked"_s); }));
        // The widgets made before the failure belong to the page: none is left without a parent.
        QCOMPARE(parentless_widgets(), before);
    }

    void typed_texts_are_saved_as_typed()
    {
        // Z260101 is a configured class and 纪律扣分 a listed item: typing a prefix of either books the prefix.
        Fixture f;
        ScorePage& p = *f.page;
        // The prefix typed below must have a longer match among the choices, so completion could
        // take effect.
        QVERIFY(entries(p.class_code).contains(u"Z260101"_s));
        // The window must be shown and the page current, or the fields cannot take focus.
        f.owner.window.show();
        f.owner.switch_to(p.page);
        QVERIFY(QTest::qWaitForWindowExposed(&f.owner.window));
        p.week->setText(u"第2周"_s);
        p.class_code->setText(QString());
        p.class_code->setFocus();
        QTRY_VERIFY(p.class_code->lineEdit()->hasFocus());  // Qt completes only in a focused field
        // The class code is ASCII, so keyClicks is enough; the Chinese item needs type_text.
        QTest::keyClicks(p.class_code->lineEdit(), u"Z2601"_s);
        QTest::keyClick(p.class_code->lineEdit(), Qt::Key_Return);
        p.item->setText(QString());
        p.item->setFocus();
        QTRY_VERIFY(p.item->lineEdit()->hasFocus());
        type_text(p.item->lineEdit(), u"纪律"_s);
        QTest::keyClick(p.item->lineEdit(), Qt::Key_Return);
        p.points->setText(u"1"_s);
        p.add_record();
        const auto stored = f.store().records();
        QCOMPARE(stored.size(), 1u);
        QCOMPARE(stored[0].class_code, u"Z2601"_s);
        QCOMPARE(stored[0].item, u"纪律"_s);
    }

    void excluded_weeks_at_construction_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("excluded");
        // With the clock on 2026-09-30 the field starts with 第1周，第2周; October 2026 and September
        // 2027 start empty.
        QTest::newRow("september 2026") << at(2026, 9, 30) << u"第1周，第2周"_s;
        QTest::newRow("october 2026") << at(2026, 10, 1) << QString();
        QTest::newRow("september 2027") << at(2027, 9, 1) << QString();
    }

    void excluded_weeks_at_construction()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, excluded);
        Fixture f(now);
        // The export month follows the clock's year and month.
        QCOMPARE(f.page->export_month->text(), now.date().toString(u"yyyy-MM"_s));
        QCOMPARE(f.page->excluded_weeks->text(), excluded);
    }

    void prefill_record_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("typed_excluded");
        QTest::addColumn<QString>("excluded");
        // Rows give the photo's day, the text already in the field, and what the field holds after
        // prefill: a blank September field, ideographic space included, takes the defaults, typed
        // weeks stay, and October leaves the field as typed, spaces included.
        QTest::newRow("september, blank") << u"2026-09-03"_s << u" \u3000"_s << u"第1周，第2周"_s;
        QTest::newRow("september, typed") << u"2026-09-03"_s << u"第3周"_s << u"第3周"_s;
        QTest::newRow("october, blank") << u"2026-10-08"_s << u""_s << u""_s;
        QTest::newRow("october, spaces") << u"2026-10-08"_s << u"  "_s << u"  "_s;
    }

    void prefill_record()
    {
        QFETCH(QString, day);
        QFETCH(QString, typed_excluded);
        QFETCH(QString, excluded);
        // The clock is in November, so the export month and excluded weeks checked below come from
        // the photo's day, not from the clock.
        Fixture f(at(2026, 11, 2));
        ScorePage& p = *f.page;
        p.excluded_weeks->setText(typed_excluded);
        p.week->setText(u"第9周"_s);
        p.class_code->setText(u"J2401"_s);
        p.points->setText(u"3"_s);
        p.prefill_record(photo(day, kSeptemberDetails));

        QVERIFY(p.archive_record);
        QCOMPARE(p.archive_record->day, day);
        QCOMPARE(p.day->getDate(), QDate::fromString(day, u"yyyy-MM-dd"_s));
        // The details' week replaces the 第9周 typed before.
        QCOMPARE(p.week->text(), u"第2周"_s);
        QCOMPARE(p.export_month->text(), day.left(7));
        QCOMPARE(p.excluded_weeks->text(), excluded);
        // Linked text: day, source, area and file name, joined by " · ".
        QCOMPARE(p.linked->text(), u"已关联："_s + day + u" · 寝室 · A栋 · 20260910_寝室_A栋_001.jpg"_s);
        // The rest of the form stays.
        QCOMPARE(p.class_code->text(), u"J2401"_s);
        QCOMPARE(p.points->text(), u"3"_s);
        QCOMPARE(p.direction->currentText(), u"扣分"_s);
        QVERIFY(f.owner.notices.empty());
    }

    void prefill_replaces_and_clear_link_keeps_the_form()
    {
        Fixture f;
        ScorePage& p = *f.page;
        p.prefill_record(photo(u"2026-09-03"_s, kSeptemberDetails));
        // Details without source, area or week, and a path with backslash separators.
        PhotoRecord second = photo(u"2026-10-08"_s, u"{}"_s, u"ffffffffffffffffffffffffffffffff"_s);
        second.path = u"a\\b\\c.jpg"_s;
        p.prefill_record(second);
        QCOMPARE(p.archive_record->id, second.id);
        // With no week in the details, the week field is cleared rather than kept.
        QVERIFY(p.week->text().isEmpty());
        // Missing source and area leave empty segments; the file name is taken after the last
        // backslash.
        QCOMPARE(p.linked->text(), u"已关联：2026-10-08 ·  ·  · c.jpg"_s);

        p.week->setText(u"第5周"_s);
        // Dropping the link leaves the day, week and export month that the prefill set.
        p.clear_link();
        QVERIFY(!p.archive_record);
        QCOMPARE(p.linked->text(), u"未关联归档照片；也可以直接录入。"_s);
        QCOMPARE(p.day->getDate(), QDate(2026, 10, 8));
        QCOMPARE(p.week->text(), u"第5周"_s);
        QCOMPARE(p.export_month->text(), u"2026-10"_s);
    }

    void prefill_refuses_bad_records_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("details");
        // Details that are a JSON list, a JSON string or not JSON at all, and a day that is no
        // calendar date.
        QTest::newRow("details a list") << u"2026-09-03"_s << u"[]"_s;
        QTest::newRow("details a text") << u"2026-09-03"_s << u"\"周次\""_s;
        QTest::newRow("details not json") << u"2026-09-03"_s << u"{周次"_s;
        QTest::newRow("day not a date") << u"2026-02-30"_s << u"{}"_s;
    }

    void prefill_refuses_bad_records()
    {
        QFETCH(QString, day);
        QFETCH(QString, details);
        Fixture f;
        ScorePage& p = *f.page;
        p.prefill_record(photo(u"2026-09-03"_s, kSeptemberDetails));
        p.week->setText(u"第7周"_s);
        // The second prefill is refused; the first link from above must survive it.
        p.prefill_record(photo(day, details, u"ffffffffffffffffffffffffffffffff"_s));
        QCOMPARE(f.owner.notices.size(), 1u);
        QCOMPARE(f.last().title, u"无法关联照片"_s);
        QVERIFY(f.last().error);
        QVERIFY(!f.last().message.isEmpty());
        // The earlier link and the form stay.
        QCOMPARE(p.archive_record->id, u"0123456789abcdef0123456789abcdef"_s);
        QCOMPARE(p.week->text(), u"第7周"_s);
        QCOMPARE(p.day->getDate(), QDate(2026, 9, 3));
        QVERIFY(p.linked->text().endsWith(u"20260910_寝室_A栋_001.jpg"_s));
    }

    void save_refusals_data()
    {
        QTest::addColumn<QString>("week");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("message");
        const QString not_number = u"分值应为数字，例如 0.5"_s;
        const QString range = u"分值必须大于 0 且不超过 1000"_s;
        // Points are checked before the week: empty points with an empty week give the points
        // message.
        QTest::newRow("empty points before empty week") << QString() << QString() << not_number;
        QTest::newRow("unfinished") << u"第1周"_s << u"1e"_s << not_number;
        QTest::newRow("comma") << u"第1周"_s << u"0,5"_s << not_number;
        QTest::newRow("hex") << u"第1周"_s << u"0x10"_s << not_number;
        QTest::newRow("infinity word") << u"第1周"_s << u"inf"_s << not_number;
        QTest::newRow("zero") << u"第1周"_s << u"0"_s << range;
        // 1e999 counts as a number, so it fails on the range rather than the format.
        QTest::newRow("huge") << u"第1周"_s << u"1e999"_s << range;
        // A week of only an ideographic space counts as empty.
        QTest::newRow("blank week") << u"\u3000"_s << u"1"_s << u"周次、班级和计分项目不能为空"_s;
    }

    void save_refusals()
    {
        QFETCH(QString, week);
        QFETCH(QString, points);
        QFETCH(QString, message);
        Fixture f;
        ScorePage& p = *f.page;
        // A linked form, so the test can show that a refused save keeps the link too.
        p.prefill_record(photo(u"2026-09-03"_s, kSeptemberDetails));
        f.fill(week, u"Z2101"_s, u"纪律扣分"_s, points);
        p.note->setText(u"备注"_s);
        p.add_record();
        QCOMPARE(f.owner.notices.size(), 1u);
        QCOMPARE(f.last().title, u"无法保存计分"_s);
        QCOMPARE(f.last().message, message);
        QVERIFY(f.last().error);
        // Nothing is stored, and points, note, week and link stay for another try.
        QVERIFY(f.store().records().empty());
        QCOMPARE(p.points->text(), points);
        QCOMPARE(p.note->text(), u"备注"_s);
        QCOMPARE(p.week->text(), week);
        QVERIFY(p.archive_record);
    }

    void save_database_refusal_changes_nothing()
    {
        Fixture f;
        // 0.00004 is above zero and passes the page's own checks; the refusal comes from the store
        // and shows under the same title.
        f.fill(u"第1周"_s, u"Z2101"_s, u"纪律扣分"_s, u"0.00004"_s);
        f.page->add_record();
        QCOMPARE(f.last().title, u"无法保存计分"_s);
        QVERIFY(f.last().error);
        QVERIFY(f.store().records().empty());
        QCOMPARE(f.page->points->text(), u"0.00004"_s);
    }

#ifdef Q_OS_LINUX
    void save_stored_but_not_confirmed()
    {
        Fixture f;
        const QString file = QDir(QDir(f.owner.home.path()).canonicalPath()).filePath(SCORE_FILE_NAME.toString());
        f.fill(u"第1周"_s, u"Z2101"_s, u"纪律扣分"_s, u"1"_s);
        // Makes the sync of the score file's folder fail; this works only when the recorder is
        // preloaded.
        if (!test::fail_folder_sync(QFileInfo(file).path()))
            QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
        f.page->add_record();
        // Clears the injected failures, so they cannot affect later steps.
        test::set_fs_failures("");
        // Stored once: the form goes on as after a save (a second click would store it twice), with the warning.
        QCOMPARE(f.owner.notices.size(), 2);
        // The warning about the unconfirmed write comes first, as an error, and the usual success
        // notice after it.
        QCOMPARE(f.owner.notices[0].title, u"已保存"_s);
        QCOMPARE(f.owner.notices[0].message, test::not_lasting(file));
        QVERIFY(f.owner.notices[0].error);
        QCOMPARE(f.last().title, u"计分已保存"_s);
        QCOMPARE(f.store().records().size(), 1u);
        QVERIFY(f.page->points->text().isEmpty());
    }
#endif

    void save_linked_then_again()
    {
        Fixture f;
        ScorePage& p = *f.page;
        // The window is shown so that where focus lands after the save can be checked.
        f.owner.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.owner.window));
        f.owner.switch_to(p.page);

        p.prefill_record(photo(u"2026-09-03"_s, kSeptemberDetails));
        // Padded and lower-case input: the stored record is trimmed, the class code upper-cased
        // and " 1e3 " read as 1000, while the fields keep what was typed.
        p.week->setText(u" 第2周 "_s);
        p.class_code->setText(u" z260101"_s);
        p.item->setText(u"卫生扣分"_s);
        p.points->setText(u" 1e3 "_s);
        p.note->setText(u"复核"_s);
        p.add_record();

        QCOMPARE(f.last().title, u"计分已保存"_s);
        QCOMPARE(f.last().message, u"本笔记录已加入明细和周汇总。"_s);
        QVERIFY(!f.last().error);
        const auto stored = f.store().records();
        QCOMPARE(stored.size(), 1u);
        QCOMPARE(stored[0].archive_id, u"0123456789abcdef0123456789abcdef"_s);
        QCOMPARE(stored[0].day, u"2026-09-03"_s);
        QCOMPARE(stored[0].week, u"第2周"_s);
        QCOMPARE(stored[0].class_code, u"Z260101"_s);
        QCOMPARE(stored[0].item, u"卫生扣分"_s);
        QCOMPARE(stored[0].direction, u"扣分"_s);
        QCOMPARE(stored[0].points, 1000.0);
        // Source and area come from the linked photo's details.
        QCOMPARE(stored[0].source, u"寝室"_s);
        QCOMPARE(stored[0].location, u"A栋"_s);
        QCOMPARE(stored[0].note, u"复核"_s);

        // Cleared, focused, the rest kept; the filter shows the saved week.
        QVERIFY(p.points->text().isEmpty());
        QVERIFY(p.note->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), p.points);
        QCOMPARE(p.week->text(), u" 第2周 "_s);
        QCOMPARE(p.class_code->text(), u" z260101"_s);
        QCOMPARE(p.item->text(), u"卫生扣分"_s);
        QCOMPARE(p.day->getDate(), QDate(2026, 9, 3));
        QVERIFY(p.linked->text().startsWith(u"已关联："_s));
        // The filter moves to the trimmed week of the saved record, so the table shows it.
        QCOMPARE(p.filter_week->currentText(), u"第2周"_s);
        QCOMPARE(p.table->rowCount(), 1);
        // Column 5 shows the points.
        QCOMPARE(p.table->item(0, 5)->text(), u"1000"_s);

        p.points->setText(u"2"_s);
        // The link survives a save, so the second record carries the same archive id.
        p.add_record();
        const auto again = f.store().records();
        QCOMPARE(again.size(), 2u);
        QCOMPARE(again[0].archive_id, again[1].archive_id);
    }

    void save_unlinked_and_details_without_source()
    {
        Fixture f;
        ScorePage& p = *f.page;
        // "+.5" is read as 0.5, and "1." below as 1.
        f.fill(u"第1周"_s, u"Z2101"_s, u"纪律扣分"_s, u"+.5"_s);
        p.add_record();
        // Details with only a week: the linked record gets no source and no location.
        p.prefill_record(photo(u"2026-09-03"_s, uR"({"周次": "第1周"})"_s));
        p.points->setText(u"1."_s);
        p.add_record();
        const auto stored = f.store().records();
        QCOMPARE(stored.size(), 2u);
        // Newest day first: the unlinked one of today, then the linked one.
        QCOMPARE(stored[0].points, 0.5);
        QVERIFY(stored[0].archive_id.isEmpty());
        QVERIFY(stored[0].source.isEmpty());
        QVERIFY(stored[0].location.isEmpty());
        QCOMPARE(stored[1].points, 1.0);
        QCOMPARE(stored[1].archive_id, u"0123456789abcdef0123456789abcdef"_s);
        QVERIFY(stored[1].source.isEmpty());
        QVERIFY(stored[1].location.isEmpty());
    }

    void table_and_summary()
    {
        Fixture f(at(2026, 9, 10), [](ScoreStore& s) {
            s.add(scored(u"2026-09-01"_s, u"第1周"_s, u"纪律优胜"_s, u"加分"_s, 123.4567));
            s.add(scored(u"2026-09-02"_s, u"第1周"_s, u"纪律扣分"_s, u"扣分"_s, 0.1));
            s.add(scored(u"2026-09-03"_s, u"第1周"_s, u"纪律扣分"_s, u"扣分"_s, 0.2));
            s.add(scored(u"2026-09-09"_s, u"第2周"_s, u"纪律扣分"_s, u"扣分"_s, 5));
        });
        ScorePage& p = *f.page;
        p.filter_week->setCurrentText(u"第1周"_s);
        QCOMPARE(p.table->rowCount(), 3);
        QCOMPARE(p.table->item(0, 0)->text(), u"2026-09-03"_s);
        // Points are rounded for display: 123.4567 shows as 123.457.
        QCOMPARE(p.table->item(2, 5)->text(), u"123.457"_s);
        QCOMPARE(p.table->item(2, 4)->text(), u"加分"_s);
        // Deductions 0.1 + 0.2 = 0.3; net 123.4567 − 0.3 = 123.1567, shown as 123.157.
        QCOMPARE(p.summary->text(), u"3 笔 · 加分 123.457 · 扣分 0.3 · 净分 123.157"_s);
        // records holds the filtered rows in table order, newest first.
        QCOMPARE(p.records.size(), 3u);
        QCOMPARE(p.records[2].item, u"纪律优胜"_s);
    }

    void remove_selected()
    {
        Fixture f(at(2026, 9, 10), [](ScoreStore& s) {
            s.add(scored(u"2026-09-01"_s, u"第1周"_s, u"纪律扣分"_s, u"扣分"_s, 1));
            s.add(scored(u"2026-09-09"_s, u"第2周"_s, u"卫生扣分"_s, u"扣分"_s, 2));
        });
        ScorePage& p = *f.page;
        // No current cell: a refusal without any confirmation dialog.
        p.table->setCurrentCell(-1, -1);
        p.remove_selected();
        QCOMPARE(f.last().title, u"请选择记录"_s);
        QCOMPARE(f.last().message, u"先选择需要删除的一笔计分。"_s);
        QVERIFY(f.owner.fake_ui.calls.isEmpty());

        p.filter_week->setCurrentText(u"第1周"_s);
        QCOMPARE(p.table->rowCount(), 1);
        p.table->setCurrentCell(0, 0);
        // Declining the confirmation deletes nothing.
        f.owner.fake_ui.confirm_answers.enqueue(false);
        p.remove_selected();
        const auto confirms = f.owner.fake_ui.of(u"confirm"_s);
        QCOMPARE(confirms.size(), 1);
        QCOMPARE(confirms[0].title, u"确认删除"_s);
        QCOMPARE(confirms[0].content, u"删除后该笔分数会从汇总中移除。"_s);
        QCOMPARE(confirms[0].parent, &f.owner.window);
        QCOMPARE(f.store().records().size(), 2u);
        QCOMPARE(p.table->rowCount(), 1);

        f.owner.fake_ui.confirm_answers.enqueue(true);
        p.remove_selected();
        QCOMPARE(f.store().records().size(), 1u);
        // Removing the only week-1 record drops 第1周 from the filter, and the filter returns to all
        // weeks.
        QCOMPARE(entries(p.filter_week), (QStringList{u"全部周次"_s, u"第2周"_s}));
        QCOMPARE(p.filter_week->currentIndex(), 0);
        QCOMPARE(p.table->rowCount(), 1);
        QCOMPARE(p.table->item(0, 1)->text(), u"第2周"_s);
        // Neither the declined nor the accepted deletion adds a notice.
        QCOMPARE(f.owner.notices.size(), 1u);  // only the first refusal
    }

    void remove_acts_on_the_selected_row_only_data()
    {
        // Clicks on the table, in order ("^" holds Ctrl); what the confirmation is asked for and what remains.
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("left");
        // Rows are newest first, so row 0 is 卫生扣分 and row 1 纪律扣分; a Ctrl click on the selected row
        // deselects it while it stays current.
        QTest::newRow("selected row") << QStringList{u"1"_s} << true << QStringList{u"卫生扣分"_s};
        QTest::newRow("current but unselected")
            << QStringList{u"1"_s, u"^1"_s} << false << QStringList{u"卫生扣分"_s, u"纪律扣分"_s};
        QTest::newRow("reselected") << QStringList{u"0"_s, u"^0"_s, u"1"_s} << true << QStringList{u"卫生扣分"_s};
        QTest::newRow("no row") << QStringList{} << false << QStringList{u"卫生扣分"_s, u"纪律扣分"_s};
    }

    void remove_acts_on_the_selected_row_only()
    {
        QFETCH(QStringList, clicks);
        QFETCH(bool, asked);
        QFETCH(QStringList, left);
        Fixture f(at(2026, 9, 10), [](ScoreStore& s) {
            s.add(scored(u"2026-09-01"_s, u"第1周"_s, u"纪律扣分"_s, u"扣分"_s, 1));
            s.add(scored(u"2026-09-09"_s, u"第2周"_s, u"卫生扣分"_s, u"扣分"_s, 2));
        });
        ScorePage& p = *f.page;
        f.owner.window.show();
        f.owner.switch_to(p.page);
        QVERIFY(QTest::qWaitForWindowExposed(&f.owner.window));
        test::click_rows(p.table, clicks);
        // A yes is queued in every case, so any dialog shown leads to a deletion.
        f.owner.fake_ui.confirm_answers.enqueue(true);
        p.remove_selected();

        QCOMPARE(f.owner.fake_ui.of(u"confirm"_s).size(), qsizetype(asked ? 1 : 0));
        if (!asked) {
            QCOMPARE(f.last().title, u"请选择记录"_s);
            QVERIFY(f.last().error);
        } else {
            QVERIFY(f.owner.notices.empty());
        }
        QStringList items;
        for (const ScoreRecord& r : f.store().records()) items << r.item;
        QCOMPARE(items, left);
    }

    void database_failures_reach_an_error_bar()
    {
        Fixture f(at(2026, 9, 10),
                  [](ScoreStore& s) { s.add(scored(u"2026-09-01"_s, u"第1周"_s, u"迟到"_s, u"扣分"_s, 1)); });
        ScorePage& p = *f.page;
        // The score file turns into a folder: every later opening fails.
        QVERIFY(QFile::remove(p.store.path));
        QVERIFY(QDir().mkdir(p.store.path));
        const QStringList before = entries(p.item);

        p.direction->setCurrentText(u"加分"_s);
        QCOMPARE(f.last().title, u"无法读取计分项目"_s);
        QVERIFY(f.last().error);
        // A failed reread leaves the item choices as they were.
        QCOMPARE(entries(p.item), before);

        p.filter_week->setCurrentText(u"第1周"_s);
        QCOMPARE(f.last().title, u"无法读取计分明细"_s);
        // The table keeps the rows it showed before.
        QCOMPARE(p.table->rowCount(), 1);

        f.fill(u"第1周"_s, u"Z2101"_s, u"纪律扣分"_s, u"1"_s);
        p.add_record();
        QCOMPARE(f.last().title, u"无法保存计分"_s);
        // The form keeps the points for another try.
        QCOMPARE(p.points->text(), u"1"_s);

        p.table->setCurrentCell(0, 0);
        f.owner.fake_ui.confirm_answers.enqueue(true);
        p.remove_selected();
        QCOMPARE(f.last().title, u"无法删除计分"_s);
        // The row stays in the table after the failed deletion.
        QCOMPARE(p.table->rowCount(), 1);
    }

    void week_labelled_like_all_weeks()
    {
        Fixture f(at(2026, 9, 10), [](ScoreStore& s) {
            // A stored week whose text equals the all-weeks label.
            s.add(scored(u"2026-09-01"_s, u"全部周次"_s, u"纪律扣分"_s, u"扣分"_s, 1));
            s.add(scored(u"2026-09-09"_s, u"第2周"_s, u"卫生扣分"_s, u"扣分"_s, 2));
        });
        ScorePage& p = *f.page;
        // Selecting that text selects the all-weeks entry at index 0, and the table shows both
        // records.
        p.refresh_weeks(u"全部周次"_s);
        QCOMPARE(p.filter_week->currentIndex(), 0);
        p.refresh();
        QCOMPARE(p.table->rowCount(), 2);
        // Refilling keeps the current entry.
        p.filter_week->setCurrentText(u"第2周"_s);
        // Without an argument, the refill keeps the current entry.
        p.refresh_weeks();
        QCOMPARE(p.filter_week->currentText(), u"第2周"_s);
    }
};

// The page makes widgets, so the test needs a full QApplication.
QTEST_MAIN(TestScorePage)
#include "test_score_page.moc"
