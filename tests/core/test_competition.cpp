/*
 * Checks how competition settings are read from a JSON settings object: the class-code grade
 * parser, the built-in group, class, colour and location tables, and the readers that turn stored
 * members into groups and grade colours. When a stored member is unusable, the readers fall back
 * to the built-in tables. `ensure_competition_config` only fills in members that are absent. Each
 * check builds its input through `settings_with`, so a test row gives only the text of one member.
 */
#include "core/competition_config.h"
#include "core/competition_groups.h"
#include "core/json.h"

#include <QTest>

using namespace tamsel;
using namespace Qt::StringLiterals;

namespace {

// Wraps the member text in braces and parses it, so an empty member yields an empty object, which
// the fallback rows use as "missing".
json::Object settings_with(const QByteArray& member)
{
    return json::parse(QByteArray(QByteArray("{") + member + "}")).object();
}

}  // namespace

class TestCompetition final : public QObject {
    Q_OBJECT

private slots:
    void grade_of_data();
    void grade_of();
    void default_tables();
    void groups_fall_back_to_defaults_data();
    void groups_fall_back_to_defaults();
    void groups_are_cleaned_and_deduplicated();
    void colors_data();
    void colors();
    void ensure_adds_only_missing_members();
    void source_locations();
};

void TestCompetition::grade_of_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("grade");
    QTest::newRow("plain") << u"Z2101"_s << u"21"_s;
    // Leading and trailing spaces, tabs and ideographic spaces are trimmed and a lower-case letter
    // is accepted; the grade is the two digits after the letter, so "z260101" gives "26".
    QTest::newRow("lower case, spaces around") << u" \u3000z260101\t"_s << u"26"_s;
    QTest::newRow("one digit") << u"J2"_s << QString();
    QTest::newRow("no letter") << u"2101"_s << QString();
    QTest::newRow("two letters") << u"ZZ21"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    // Full-width digits count as digits and come back as written, not turned into ASCII.
    QTest::newRow("full-width digits") << u"Z２６01"_s << u"２６"_s;
    QTest::newRow("non-ASCII letter") << u"Ж2101"_s << QString();
    QTest::newRow("inner space") << u"Z 2101"_s << QString();
}

void TestCompetition::grade_of()
{
    QFETCH(QString, code);
    QFETCH(QString, grade);
    QCOMPARE(tamsel::grade_of(code), grade);
}

void TestCompetition::default_tables()
{
    QCOMPARE(GROUP_NAMES.size(), size_t(3));
    QCOMPARE(GROUP_NAMES[0], u"大学组");
    QCOMPARE(GROUP_NAMES[1], u"高中组-技师");
    QCOMPARE(GROUP_NAMES[2], u"高中组-高级工");
    QCOMPARE(DEFAULT_CLASS_GROUPS.size(), size_t(3));
    for (size_t i = 0; i < 3; ++i) QCOMPARE(DEFAULT_CLASS_GROUPS[i].first, GROUP_NAMES[i]);
    // The default tables hold 19, 15 and 15 class codes, in the same order as `GROUP_NAMES`.
    QCOMPARE(DEFAULT_CLASS_GROUPS[0].second.size(), 19);
    QCOMPARE(DEFAULT_CLASS_GROUPS[1].second.size(), 15);
    QCOMPARE(DEFAULT_CLASS_GROUPS[2].second.size(), 15);
    QVERIFY(!DEFAULT_CLASS_GROUPS[0].second.contains(u"J2304"_s));
    QCOMPARE(DEFAULT_CLASS_GROUPS[0].second.last(), u"J2305"_s);
    QCOMPARE(DEFAULT_CLASS_GROUPS[2].second.last(), u"Z260701"_s);
    const GradeColors expected{{u"21"_s, u"18B7E9"_s}, {u"22"_s, u"FFC000"_s}, {u"23"_s, u"FFF200"_s},
                               {u"24"_s, u"70AD47"_s}, {u"25"_s, u"A66DD4"_s}, {u"26"_s, u"F28C6F"_s}};
    QVERIFY(DEFAULT_GRADE_COLORS == expected);
}

void TestCompetition::groups_fall_back_to_defaults_data()
{
    QTest::addColumn<QByteArray>("member");
    // Only an object is read as groups: a missing member, a list, null or text all give the full
    // default table.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("list") << QByteArray(R"("competition_groups": ["Z2101"])");
    QTest::newRow("null") << QByteArray(R"("competition_groups": null)");
    QTest::newRow("text") << QByteArray(R"("competition_groups": "大学组")");
}

void TestCompetition::groups_fall_back_to_defaults()
{
    QFETCH(QByteArray, member);
    QVERIFY(configured_groups(settings_with(member)) == DEFAULT_CLASS_GROUPS);
}

void TestCompetition::groups_are_cleaned_and_deduplicated()
{
    // An empty object is not a fallback case: it yields the three group names, each with no
    // classes.
    const ClassGroups empty = configured_groups(settings_with(R"("competition_groups": {})"));
    QCOMPARE(empty.size(), size_t(3));
    for (size_t i = 0; i < 3; ++i) {
        QCOMPARE(empty[i].first, GROUP_NAMES[i]);
        QVERIFY(empty[i].second.isEmpty());
    }

    // Traced: the unknown "其他" key is dropped; codes are trimmed and upper-cased; the number 2401
    // becomes "2401"; true, null, the nested list and a blank entry are dropped; repeats keep only
    // their first place. The result follows `GROUP_NAMES` order, not the stored order.
    const ClassGroups groups = configured_groups(settings_with(R"("competition_groups": {
        "其他": ["X9999"],
        "高中组-高级工": ["z2101", " j2401 ", 2401, true, null, ["Z2"], "Z2501"],
        "大学组": [" z2101", "Z2101", "   ", "\u3000j2102\u3000", "Z2101"],
        "高中组-技师": "Z2501"})"));
    QCOMPARE(groups.size(), size_t(3));
    QCOMPARE(groups[0].first, u"大学组"_s);
    QCOMPARE(groups[0].second, (QStringList{u"Z2101"_s, u"J2102"_s}));
    QCOMPARE(groups[1].first, u"高中组-技师"_s);
    // A text value where a list belongs yields an empty group.
    QCOMPARE(groups[1].second, QStringList());
    QCOMPARE(groups[2].first, u"高中组-高级工"_s);
    QCOMPARE(groups[2].second, (QStringList{u"J2401"_s, u"2401"_s, u"Z2501"_s}));
}

void TestCompetition::colors_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("grade");
    QTest::addColumn<QString>("color");
    QTest::addColumn<int>("count");
    // Spaces and any number of leading hashes are removed and the digits upper-cased; a hash
    // inside the value, a wrong length or a non-hex character leaves the default colour.
    QTest::newRow("hash, lower case, spaces") << QByteArray(R"({"21": " #18b7e9 "})") << u"21"_s << u"18B7E9"_s << 6;
    QTest::newRow("two hashes") << QByteArray(R"({"22": "##ffc001"})") << u"22"_s << u"FFC001"_s << 6;
    QTest::newRow("five digits ignored") << QByteArray(R"({"22": "FFC00"})") << u"22"_s << u"FFC000"_s << 6;
    QTest::newRow("seven digits ignored") << QByteArray(R"({"22": "FFC0000"})") << u"22"_s << u"FFC000"_s << 6;
    QTest::newRow("not hex ignored") << QByteArray(R"({"22": "GGGGGG"})") << u"22"_s << u"FFC000"_s << 6;
    QTest::newRow("hash inside ignored") << QByteArray(R"({"22": "FF#C00"})") << u"22"_s << u"FFC000"_s << 6;
    QTest::newRow("non-text ignored") << QByteArray(R"({"22": true})") << u"22"_s << u"FFC000"_s << 6;
    // A number is kept as its written digits, giving "123456".
    QTest::newRow("number as written") << QByteArray(R"({"23": 123456})") << u"23"_s << u"123456"_s << 6;
    QTest::newRow("new grade appended") << QByteArray(R"({"27": "abcdef"})") << u"27"_s << u"ABCDEF"_s << 7;
    // Keys are not trimmed, so " 21" is a new grade appended as the seventh entry, while "21"
    // keeps its default.
    QTest::newRow("key taken as stored") << QByteArray(R"({" 21": "000000"})") << u" 21"_s << u"000000"_s << 7;
    QTest::newRow("not an object") << QByteArray(R"(["21"])") << u"21"_s << u"18B7E9"_s << 6;
}

void TestCompetition::colors()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, grade);
    QFETCH(QString, color);
    QFETCH(int, count);
    const GradeColors result = configured_colors(settings_with(QByteArray(R"("competition_grade_colors": )") + stored));
    QCOMPARE(int(result.size()), count);
    for (size_t i = 0; i < DEFAULT_GRADE_COLORS.size(); ++i)
        QCOMPARE(result[i].first, DEFAULT_GRADE_COLORS[i].first);  // defaults keep their places
    const auto it = std::find_if(result.begin(), result.end(), [&](const auto& e) { return e.first == grade; });
    QVERIFY(it != result.end());
    QCOMPARE(it->second, color);
    // A grade that is not a default one is added after all six defaults.
    if (count == 7) QCOMPARE(result.back().first, grade);
}

void TestCompetition::ensure_adds_only_missing_members()
{
    // Members that are present are left alone whatever their type, so nothing is added and the
    // call returns false.
    json::Object present = settings_with(R"("competition_grade_colors": 5, "x": 1, "competition_groups": null)");
    const json::Object before = present;
    QVERIFY(!ensure_competition_config(present));
    QVERIFY(present == before);

    json::Object missing = settings_with(R"("x": 1)");
    QVERIFY(ensure_competition_config(missing));
    QCOMPARE(missing.size(), 3);
    // Missing members are appended after the existing "x", groups before colours, holding the JSON
    // form of the defaults; the readers then give the defaults back.
    auto it = missing.begin();
    QCOMPARE((++it)->first, u"competition_groups"_s);
    QVERIFY(it->second == json::Value(to_json(DEFAULT_CLASS_GROUPS)));
    QCOMPARE((++it)->first, u"competition_grade_colors"_s);
    QVERIFY(it->second == json::Value(to_json(DEFAULT_GRADE_COLORS)));
    QVERIFY(configured_groups(missing) == DEFAULT_CLASS_GROUPS);
    QVERIFY(configured_colors(missing) == DEFAULT_GRADE_COLORS);
}

void TestCompetition::source_locations()
{
    const NamedLists expected{
        {u"寝室"_s, {u"A栋"_s, u"B栋"_s, u"C栋"_s, u"D栋"_s}},
        {u"学生会"_s, {u"3号教学楼"_s, u"4号教学楼"_s}},
        {u"值日领导"_s, {u"3号楼"_s, u"4号楼"_s}},
        {u"值日老师"_s, {u"3号楼"_s, u"4号楼"_s}},
    };
    QVERIFY(COMPETITION_SOURCE_LOCATIONS == expected);
    QCOMPARE(source_areas(u"学生会"), (QStringList{u"3号教学楼"_s, u"4号教学楼"_s}));
    // A source with no entry in the table yields an empty list.
    QCOMPARE(source_areas(u"食堂"), QStringList());
}

QTEST_GUILESS_MAIN(TestCompetition)
#include "test_competition.moc"
