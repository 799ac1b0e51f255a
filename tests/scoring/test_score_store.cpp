// The score store over a file in a temporary folder, with a stepping clock; and the fixed item lists.

#include "core/error.h"
#include "core/sqlite.h"
#include "scoring/score_items.h"
#include "scoring/score_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tamsel;
using namespace Qt::StringLiterals;

namespace {

// A clock that moves one second per call, from 2026-09-10 08:00:00.
struct SteppingClock {
    // The time the next call returns. Each call moves it on by one second, so records added one
    // after another get strictly increasing created stamps. The order tests rely on this to break
    // ties between records on the same day.
    QDateTime next{QDate(2026, 9, 10), QTime(8, 0, 0)};
    // Returns the current value and then steps, so the first record a fresh store adds is stamped
    // with the start time and the second one a second later.
    QDateTime operator()()
    {
        const QDateTime t = next;
        next = next.addSecs(1);
        return t;
    }
};

// Builds a valid ScoreInput with every optional field empty, so a test changes only what it
// checks. Overrides are positional from the left: input(day, week) keeps the default class, item,
// direction and one point.
ScoreInput input(const QString& day = u"2026-09-10"_s, const QString& week = u"第2周"_s,
                 const QString& class_code = u"Z260101"_s, const QString& item = u"纪律扣分"_s,
                 const QString& direction = u"扣分"_s, double points = 1)
{
    return ScoreInput{.day = day,
                      .week = week,
                      .class_code = class_code,
                      .item = item,
                      .direction = direction,
                      .points = points,
                      .archive_id = {},
                      .source = {},
                      .location = {},
                      .note = {}};
}

// Keeps the records' order, so a test can compare the store's ordering against the ids that add
// returned.
QStringList ids(const std::vector<ScoreRecord>& records)
{
    QStringList out;
    for (const ScoreRecord& r : records) out << r.id;
    return out;
}

}  // namespace

// Each slot builds its own store through fresh(), so the slots share only the temporary folder and
// the folder counter.
class TestScoreStore final : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Incremented before use, so the first store lives under s1 and no two stores share a file.
    int counter_ = 0;

    // A new store in a new sub-folder (the folder does not exist yet).
    ScoreStore fresh()
    {
        return ScoreStore(dir_.filePath(u"s%1/sub/"_s.arg(++counter_) + SCORE_FILE_NAME), SteppingClock());
    }

private slots:
    void schema_and_reopening()
    {
        ScoreStore store = fresh();
        // The file must exist as soon as the constructor returns, before any record is added.
        QVERIFY(QFile::exists(store.path));
        store.add(input());
        // Constructing again over the same file keeps it and its records.
        ScoreStore again(store.path);
        // A count of one shows that opening an existing file neither replaced it nor emptied it.
        QCOMPARE(again.records().size(), 1u);

        QStringList objects;
        QStringList columns;
        // The query skips the internal sqlite_ objects and orders by rowid, so the list follows
        // creation order: the table first, then its three indexes.
        store.connect([&](sqlite::Connection& c) {
            sqlite::Statement rows =
                c.prepare(u"SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid");
            while (rows.step()) objects << rows.text(u"type") + u':' + rows.text(u"name");
            sqlite::Statement info = c.prepare(u"PRAGMA table_info(competition_scores)");
            while (info.step()) columns << info.text(u"name");
        });
        QCOMPARE(objects, (QStringList{u"table:competition_scores"_s, u"index:scores_week"_s, u"index:scores_class"_s,
                                       u"index:scores_archive"_s}));
        QStringList expected;
        // The table's columns must match ScoreRecord::COLUMNS name for name and in the same order.
        // Changing one side without the other fails here.
        for (QStringView c : ScoreRecord::COLUMNS) expected.append(c.toString());
        QCOMPARE(columns, expected);
    }

    void constructor_reports_a_blocking_file()
    {
        // A plain file sits where a folder is needed, so creating the store's parent folders must
        // fail and the constructor must throw FileError.
        const QString blocker = dir_.filePath(u"blocker"_s);
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY_THROWS_EXCEPTION(FileError, ScoreStore(blocker + u"/x/"_s + SCORE_FILE_NAME));
    }

    void add_trims_and_keeps()
    {
        ScoreStore store = fresh();
        // The padding includes U+3000 and U+00A0, so trimming must cover Unicode whitespace and
        // not only ASCII. The class code is also given in lower case.
        ScoreInput in = input(u"2026-09-10"_s, u" 第2周 "_s, u"\u3000z260101 "_s, u" 纪律扣分\u00a0"_s);
        in.archive_id = u" abc "_s;
        in.source = u" 寝室 "_s;
        in.location = u"\tA栋 "_s;
        in.note = u" 复核 "_s;
        in.points = 12.34567;
        const QString id = store.add(in);
        QCOMPARE(id.size(), 32);
        // Ids are exactly 32 lowercase hexadecimal characters.
        QVERIFY(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(id).hasMatch());

        const auto all = store.records();
        QCOMPARE(all.size(), 1u);
        const ScoreRecord& r = all.front();
        QCOMPARE(r.id, id);
        // archive_id is stored exactly as given, padding included, while the other text fields are
        // trimmed.
        QCOMPARE(r.archive_id, u" abc "_s);
        QCOMPARE(r.day, u"2026-09-10"_s);
        QCOMPARE(r.week, u"第2周"_s);
        QCOMPARE(r.source, u"寝室"_s);
        QCOMPARE(r.location, u"A栋"_s);
        // The class code is upper-cased after trimming.
        QCOMPARE(r.class_code, u"Z260101"_s);
        QCOMPARE(r.item, u"纪律扣分"_s);
        QCOMPARE(r.direction, u"扣分"_s);
        // Points are kept to four decimals: 12.34567 becomes 12.3457.
        QCOMPARE(r.points, 12.3457);
        QCOMPARE(r.note, u"复核"_s);
        // The value comes from the clock's first call, written in ISO form with no zone and no
        // fraction.
        QCOMPARE(r.created, u"2026-09-10T08:00:00"_s);

        // Identical arguments: two records.
        QVERIFY(store.add(in) != id);
        // Nothing detects duplicates: each add makes a new record with its own id.
        QCOMPARE(store.records().size(), 2u);
    }

    // Each row breaks one rule, and some break two, which fixes the order of the checks. The day
    // is checked first, then a blank week, class or item, then the direction, then the points; the
    // earlier message must win.
    void add_refusals_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("week");
        QTest::addColumn<QString>("class_code");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<double>("points");
        QTest::addColumn<QString>("message");  // "" for the day's own message

        const QString empty = u"周次、班级和计分项目不能为空"_s;
        const QString range = u"分值必须大于 0 且不超过 1000"_s;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The shape is right but the calendar day does not exist, so the day is parsed as a real
        // date.
        QTest::newRow("bad day") << u"2026-02-30"_s << u"第1周"_s << u"Z1"_s << u"x"_s << u"扣分"_s << 1.0 << QString();
        // The day is not trimmed: a leading space is refused.
        QTest::newRow("day padded") << u" 2026-09-10"_s << u"第1周"_s << u"Z1"_s << u"x"_s << u"扣分"_s << 1.0
                                    << QString();
        QTest::newRow("bad day before blank week")
            << u"x"_s << u" "_s << u"Z1"_s << u"x"_s << u"扣分"_s << 1.0 << QString();
        QTest::newRow("blank week") << u"2026-09-10"_s << u"\u3000 "_s << u"Z1"_s << u"x"_s << u"扣分"_s << 1.0
                                    << empty;
        QTest::newRow("blank class") << u"2026-09-10"_s << u"第1周"_s << u"\u3000"_s << u"x"_s << u"扣分"_s << 1.0
                                     << empty;
        QTest::newRow("blank item") << u"2026-09-10"_s << u"第1周"_s << u"Z1"_s << u"\u00a0"_s << u"扣分"_s << 1.0
                                    << empty;
        // A blank week is reported before a bad direction.
        QTest::newRow("blank before direction")
            << u"2026-09-10"_s << u""_s << u"Z1"_s << u"x"_s << u"?"_s << 1.0 << empty;
        // The direction is not trimmed, unlike the other text fields.
        QTest::newRow("direction padded")
            << u"2026-09-10"_s << u"第1周"_s << u"Z1"_s << u"x"_s << u"加分 "_s << 1.0 << u"请选择加分或扣分"_s;
        QTest::newRow("direction before points")
            << u"2026-09-10"_s << u"第1周"_s << u"Z1"_s << u"x"_s << u""_s << 0.0 << u"请选择加分或扣分"_s;
        QTest::newRow("zero") << u"2026-09-10"_s << u"第1周"_s << u"Z1"_s << u"x"_s << u"加分"_s << 0.0 << range;
        QTest::newRow("negative") << u"2026-09-10"_s << u"第1周"_s << u"Z1"_s << u"x"_s << u"加分"_s << -1.0 << range;
        // The upper bound of 1000 is inclusive; anything above it is refused.
        QTest::newRow("above 1000") << u"2026-09-10"_s << u"第1周"_s << u"Z1"_s << u"x"_s << u"加分"_s << 1000.0001
                                    << range;
        // NaN and infinity get the same range message as zero and negative values.
        QTest::newRow("nan") << u"2026-09-10"_s << u"第1周"_s << u"Z1"_s << u"x"_s << u"加分"_s << nan << range;
        QTest::newRow("infinity") << u"2026-09-10"_s << u"第1周"_s << u"Z1"_s << u"x"_s << u"加分"_s
                                  << std::numeric_limits<double>::infinity() << range;
    }

    void add_refusals()
    {
        QFETCH(QString, day);
        QFETCH(QString, week);
        QFETCH(QString, class_code);
        QFETCH(QString, item);
        QFETCH(QString, direction);
        QFETCH(double, points);
        QFETCH(QString, message);

        ScoreStore store = fresh();
        try {
            store.add(input(day, week, class_code, item, direction, points));
            QFAIL("accepted");
        } catch (const ValueError& e) {
            if (message.isEmpty()) {
                // An empty expected message means the error must quote the rejected day text.
                QVERIFY(e.message().contains(day));
            } else {
                QCOMPARE(e.message(), message);
            }
        }
        // A refused add writes nothing.
        QVERIFY(store.records().empty());
    }

    // The expected values follow the double's binary value. 1.00005 rounds up and 2.00005 rounds
    // down, as the rows' names say. 0.03125 and 0.09375 are true ties and go to the even digit:
    // 0.0312 and 0.0938.
    void points_rounding_data()
    {
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("stored");
        QTest::newRow("up") << 12.34567 << 12.3457;
        QTest::newRow("just above half") << 1.00005 << 1.0001;
        QTest::newRow("just below half") << 2.00005 << 2.0;
        QTest::newRow("exact tie to even, down") << 0.03125 << 0.0312;
        QTest::newRow("exact tie to even, up") << 0.09375 << 0.0938;
        // 999.99995 rounds to exactly 1000, which is still inside the allowed range.
        QTest::newRow("to the top") << 999.99995 << 1000.0;
        QTest::newRow("top") << 1000.0 << 1000.0;
        // 0.00005 rounds up to 0.0001, the smallest value that can be stored.
        QTest::newRow("smallest kept") << 0.00005 << 0.0001;
    }

    void points_rounding()
    {
        QFETCH(double, given);
        QFETCH(double, stored);
        ScoreStore store = fresh();
        store.add(input(u"2026-09-10"_s, u"第1周"_s, u"Z1"_s, u"x"_s, u"加分"_s, given));
        QCOMPARE(store.records().front().points, stored);
    }

    void points_that_round_to_zero_fail_on_the_table()
    {
        ScoreStore store = fresh();
        // 0.00004 passes the "greater than 0" check but rounds to 0. The table itself then refuses
        // it, so the error is DatabaseError and not ValueError.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 store.add(input(u"2026-09-10"_s, u"第1周"_s, u"Z1"_s, u"x"_s, u"加分"_s, 0.00004)));
        QVERIFY(store.records().empty());
        // The store stays usable.
        store.add(input());
        // After that failure the same store still accepts a valid record.
        QCOMPARE(store.records().size(), 1u);
    }

    // Records come newest day first, and on equal days the later-created record comes first (d
    // before b).
    void records_by_week_and_order()
    {
        ScoreStore store = fresh();
        const QString a = store.add(input(u"2026-09-01"_s, u"第1周"_s));
        const QString b = store.add(input(u"2026-09-10"_s, u"第2周"_s));
        const QString c = store.add(input(u"2026-09-08"_s, u"第2周"_s));
        const QString d = store.add(input(u"2026-09-10"_s, u"第2周"_s));  // same day as b, created later
        QCOMPARE(ids(store.records()), (QStringList{d, b, c, a}));
        // A blank week filter behaves like no filter.
        QCOMPARE(ids(store.records(u"   "_s)), (QStringList{d, b, c, a}));
        // The filter is trimmed, including U+3000, and must otherwise match exactly: an inner
        // space or a full-width digit finds nothing.
        QCOMPARE(ids(store.records(u" 第2周\u3000"_s)), (QStringList{d, b, c}));
        QCOMPARE(ids(store.records(u"第1周"_s)), (QStringList{a}));
        QVERIFY(store.records(u"第 2周"_s).empty());
        QVERIFY(store.records(u"第２周"_s).empty());
        // A label that looks like a statement is only a value.
        QVERIFY(store.records(u"' OR 1=1 --"_s).empty());
    }

    // Weeks are ordered by each week's latest day, not by name or by when the week first appeared.
    void weeks_newest_day_first()
    {
        ScoreStore store = fresh();
        // An empty store gives an empty list.
        QVERIFY(store.weeks().isEmpty());
        store.add(input(u"2026-09-01"_s, u"第1周"_s));
        store.add(input(u"2026-09-15"_s, u"第3周"_s));
        store.add(input(u"2026-09-08"_s, u"第2周"_s));
        store.add(input(u"2026-09-20"_s, u"第1周"_s));  // a late booking moves 第1周 to the front
        QCOMPARE(store.weeks(), (QStringList{u"第1周"_s, u"第3周"_s, u"第2周"_s}));
    }

    // A wrong shape gives the format message. The right shape with an impossible month or year
    // gives the invalid message.
    void month_records_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("message");  // "" when accepted
        const QString format = u"月份格式应为 YYYY-MM，例如 2026-09"_s;
        const QString invalid = u"请输入有效月份，例如 2026-09"_s;
        QTest::newRow("plain") << u"2026-12"_s << QString();
        QTest::newRow("padded") << u" 2026-12\u3000"_s << QString();
        QTest::newRow("short") << u"2026-9"_s << format;
        QTest::newRow("slash") << u"2026/09"_s << format;
        QTest::newRow("empty") << u""_s << format;
        QTest::newRow("month 13") << u"2026-13"_s << invalid;
        QTest::newRow("month 00") << u"2026-00"_s << invalid;
        QTest::newRow("year 0") << u"0000-01"_s << invalid;
        // Full-width digits pass the shape check but fail as a month.
        QTest::newRow("full-width digits") << u"２０２６-12"_s << invalid;
        // The emoji is two UTF-16 units, so the text is seven units long like YYYY-MM. It still
        // gets the format message, so the length is counted in code points.
        QTest::newRow("surrogate pair counts once") << u"2026-\U0001F600"_s << format;
    }

    void month_records()
    {
        QFETCH(QString, month);
        QFETCH(QString, message);
        ScoreStore store = fresh();
        const QString a = store.add(input(u"2026-12-31"_s));
        const QString b = store.add(input(u"2026-12-01"_s));
        store.add(input(u"2026-11-30"_s));
        store.add(input(u"2027-01-01"_s));
        const QString c = store.add(input(u"2026-12-01"_s));  // same day as b, created later
        if (message.isEmpty()) {
            // Only days in the given month are returned, oldest day first and then by creation (b,
            // c, a). This is the reverse of the order records() uses.
            QCOMPARE(ids(store.month_records(month)), (QStringList{b, c, a}));
        } else {
            try {
                store.month_records(month);
                QFAIL("accepted");
            } catch (const ValueError& e) {
                QCOMPARE(e.message(), message);
            }
        }
    }

    void next_month_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("next");
        QTest::newRow("december") << u"2026-12"_s << u"2027-01"_s;
        QTest::newRow("september") << u"2026-09"_s << u"2026-10"_s;
        QTest::newRow("small year") << u"0999-05"_s << u"0999-06"_s;
        // The year is zero-padded to four digits, rolls over in December, and grows to five digits
        // after 9999.
        QTest::newRow("last year") << u"9999-12"_s << u"10000-01"_s;
    }

    void next_month()
    {
        QFETCH(QString, month);
        QFETCH(QString, next);
        QCOMPARE(_next_month(month), next);
    }

    void items_by_direction()
    {
        ScoreStore store = fresh();
        store.add(input(u"2026-09-01"_s, u"第1周"_s, u"Z1"_s, u"征文加分"_s, u"加分"_s));
        store.add(input(u"2026-09-01"_s, u"第1周"_s, u"Z1"_s, u"纪律扣分"_s, u"扣分"_s));
        store.add(input(u"2026-09-01"_s, u"第1周"_s, u"Z1"_s, u"迟到"_s, u"扣分"_s));
        store.add(input(u"2026-09-01"_s, u"第1周"_s, u"Z1"_s, u"纪律扣分"_s, u"扣分"_s));
        // Each item name appears once per direction, however many records use it.
        QCOMPARE(store.items(u"扣分"_s), (QStringList{u"纪律扣分"_s, u"迟到"_s}));
        QCOMPARE(store.items(u"加分"_s), (QStringList{u"征文加分"_s}));
    }

    void items_of_another_direction_leave_the_file_alone()
    {
        // A path whose folder is gone: any opening would fail.
        QTemporaryDir gone;
        // The store is built while its folder exists; the folder is then removed, so any later
        // opening of the file would fail.
        ScoreStore store(gone.filePath(SCORE_FILE_NAME.toString()));
        QVERIFY(gone.remove());
        // A padded or empty direction returns an empty list without touching the file. Only the
        // exact direction reaches the database, as the DatabaseError below shows.
        QVERIFY(store.items(u"加分 "_s).isEmpty());
        QVERIFY(store.items(QString()).isEmpty());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, store.items(u"加分"_s));
    }

    void remove_once()
    {
        ScoreStore store = fresh();
        const QString id = store.add(input());
        const QString other = store.add(input());
        // Ids must match exactly: an upper-cased or padded id removes nothing and returns false.
        QVERIFY(!store.remove(id.toUpper()));
        QVERIFY(!store.remove(u" "_s + id));
        QVERIFY(store.remove(id));
        // Removing the same id a second time returns false.
        QVERIFY(!store.remove(id));
        QCOMPARE(ids(store.records()), (QStringList{other}));
    }

    void photo_link_is_kept_and_shared()
    {
        ScoreStore store = fresh();
        ScoreInput in = input();
        in.archive_id = u"0123456789abcdef0123456789abcdef"_s;
        store.add(in);
        store.add(in);
        store.add(input());
        int linked = 0;
        for (const ScoreRecord& r : store.records()) linked += r.archive_id == in.archive_id ? 1 : 0;
        // Two records can share one archive_id, and each keeps it.
        QCOMPARE(linked, 2);
    }

    void item_lists()
    {
        // Both the deduction list and the bonus list start with these three mixed items.
        QCOMPARE(MIXED_ITEMS, (QStringList{u"纪律扣分"_s, u"卫生扣分"_s, u"出勤扣分"_s}));
        const QStringList deduction_only{u"寝室"_s, u"校服"_s, u"7S"_s, u"严重违纪扣分"_s};
        const QStringList bonus_only{u"纪律优胜"_s, u"卫生优胜"_s,   u"校服面貌优胜"_s,
                                     u"文明寝室"_s, u"值周班加分"_s, u"好人好事"_s};
        QCOMPARE(DEDUCTION_ITEMS, MIXED_ITEMS + deduction_only);
        QCOMPARE(BONUS_ITEMS, MIXED_ITEMS + bonus_only);
        // DEFAULT_ITEMS is the seven deduction items followed by the six bonus-only items: 7 + 6 =
        // 13.
        QCOMPARE(DEFAULT_ITEMS.size(), 13);
        QCOMPARE(DEFAULT_ITEMS.mid(0, 7), DEDUCTION_ITEMS);
        QCOMPARE(DEFAULT_ITEMS.mid(7), BONUS_ITEMS.mid(3));
        QCOMPARE(DEFAULT_ITEMS.at(5), u"7S"_s);  // ASCII digit and capital
        QCOMPARE(direction_items(u"加分"), BONUS_ITEMS);
        QCOMPARE(direction_items(u"扣分"), DEDUCTION_ITEMS);
        // direction_items does not trim: a padded bonus direction falls back to the deduction
        // list.
        QCOMPARE(direction_items(u"加分 "), DEDUCTION_ITEMS);
    }

    // The rows match printf's %g: six significant digits and no trailing zeros. Exponent form is
    // used below 1e-4 or from 1e6.
    void general_notation_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << 0.5 << u"0.5"_s;
        QTest::newRow("whole") << 2.0 << u"2"_s;
        QTest::newRow("six digits") << 123.4567 << u"123.457"_s;
        QTest::newRow("zero") << 0.0 << u"0"_s;
        QTest::newRow("million") << 1e6 << u"1e+06"_s;
        // Six significant digits hide the binary error of 0.1 + 0.2.
        QTest::newRow("sum") << 0.1 + 0.2 << u"0.3"_s;
        QTest::newRow("negative") << -0.5 << u"-0.5"_s;
        QTest::newRow("small") << 0.0001 << u"0.0001"_s;
        QTest::newRow("smaller") << 0.00001 << u"1e-05"_s;
    }

    void general_notation()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(format_points(value), text);
    }
};

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestScoreStore)
#include "test_score_store.moc"
