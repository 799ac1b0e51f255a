// The class-group section through its operations and buttons, with a fake owner over a temporary settings home.

#include "../support/fake_owner.h"
#include "../support/table_clicks.h"
#include "../support/unsynced.h"

#include "core/competition_groups.h"
#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "scoring/competition_config_page.h"
#include "scoring/score_page.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>

using namespace tamsel;
using namespace Qt::StringLiterals;

namespace {

// The caption for the default counts (19, 15 and 15 classes). Tests compare against it to show
// that a refusal or a failed save left the caption as construction set it.
const QString kDefaultCaption =
    u"大学组 19 个班、高中组-技师 15 个班、高中组-高级工 15 个班。调整仅在保存后影响导出。"_s;
// Shown only after a save has reached the settings file.
const QString kSavedCaption = u"分组、顺序和年级颜色已保存，下一次导出立即生效。"_s;

// Items in index order, used both for class-code choices and for the group names.
QStringList entries(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// A missing item reads "-" so it cannot be confused with an item whose text is empty, such as the
// grade column of a code without digits.
QStringList row_texts(const QTableWidget* table, int r)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c) out << (table->item(r, c) ? table->item(r, c)->text() : u"-"_s);
    return out;
}

// Looks only at column 2, the class code, and returns -1 when no row matches. Every row must have
// an item in that column.
int row_of(const QTableWidget* table, const QString& code)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 2)->text() == code) return r;
    }
    return -1;
}

// Stored codes in the array's own order.
QStringList codes_of(const json::Value& list)
{
    QStringList out;
    for (const json::Value& v : list.array()) out << v.to_string();
    return out;
}

// The section on a plain widget's layout, as the settings page hosts it.
struct Fixture {
    // Members are destroyed in reverse order: page goes first, then the host that owns the
    // section's widgets, then the owner that page refers to.
    FakeOwner owner;
    QWidget host;
    QVBoxLayout* layout = new QVBoxLayout(&host);
    // What the class-index callback returns. Tests change it after construction and before
    // refresh_class_choices().
    QStringList indexed;
    // Makes the callback throw DatabaseError on its next call.
    bool index_fails = false;
    std::unique_ptr<CompetitionConfigPage> page;

    // The callback edits the owner's settings data before the page exists, so the page reads those
    // values at construction.
    explicit Fixture(const std::function<void(json::Object&)>& settings = {})
    {
        if (settings) settings(owner.settings().data);
        page = std::make_unique<CompetitionConfigPage>(
            owner,
            [this] {
                if (index_fails) throw DatabaseError(u"database is locked"_s);
                return indexed;
            },
            layout);
    }

    // First descendant button whose text matches exactly, or null.
    QPushButton* button(const QString& text)
    {
        for (QPushButton* b : host.findChildren<QPushButton*>()) {
            if (b->text() == text) return b;
        }
        return nullptr;
    }

    // A failing QVERIFY returns from this helper only, so the calling test goes on afterwards.
    void select(const QString& code)
    {
        const int r = row_of(page->table, code);
        QVERIFY(r >= 0);
        page->table->selectRow(r);
    }

    // The working copy of group i; at() throws on a bad index.
    QStringList group(int i) const { return page->groups.at(size_t(i)).second; }

    // The bytes on disk, or an empty array when the file cannot be opened. Comparing before and
    // after shows whether anything was written.
    QByteArray settings_file() const
    {
        QFile f(QDir(owner.home.path()).filePath(u"settings.json"_s));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

}  // namespace

class TestCompetitionConfigPage final : public QObject {
    Q_OBJECT

private slots:
    void builds_from_defaults();
    void shows_saved_values_normalised();
    void rows_without_grade_or_colour();
    void add_or_move_data();
    void add_or_move();
    void add_moves_between_groups_and_colours_grade();
    void move_up_and_down();
    void remove_and_refusals_without_row();
    void commands_act_on_the_selected_row_only_data();
    void commands_act_on_the_selected_row_only();
    void typed_prefix_of_a_class_is_added_as_typed();
    void class_choices_follow_working_copy();
    void class_index_failure();
    void nothing_written_before_save();
    void save_writes_both_keys_and_refreshes_scores();
    void save_refuses_duplicates();
    void save_failure_keeps_caption();
    void saved_but_not_confirmed();
    void buttons_are_wired();
};

void TestCompetitionConfigPage::builds_from_defaults()
{
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    // 49 rows are the default groups, 19 + 15 + 15. The colour sits in column 4.
    QCOMPARE(p.table->rowCount(), 49);
    QCOMPARE(p.table->columnCount(), 5);
    QCOMPARE(p.table->horizontalHeaderItem(4)->text(), u"背景色"_s);
    QCOMPARE(row_texts(p.table, 0), (QStringList{u"大学组"_s, u"1"_s, u"Z2101"_s, u"21"_s, u"18B7E9"_s}));
    // The order restarts in every group.
    QCOMPARE(row_texts(p.table, 19), (QStringList{u"高中组-技师"_s, u"1"_s, u"Z2401"_s, u"24"_s, u"70AD47"_s}));
    // The last row is order 15 of the third group, so order numbers count within each group.
    QCOMPARE(row_texts(p.table, 48), (QStringList{u"高中组-高级工"_s, u"15"_s, u"Z260701"_s, u"26"_s, u"F28C6F"_s}));
    // Only the colour cell is painted with its colour; the code cell keeps no brush.
    QCOMPARE(p.table->item(0, 4)->background().color(), QColor(0x18, 0xB7, 0xE9));
    QVERIFY(p.table->item(0, 2)->background().style() == Qt::NoBrush);

    const QStringList choices = entries(p.class_code);
    QCOMPARE(choices.size(), 49);
    // The choices come out sorted: J2101 is first although Z2101 is the table's first row.
    QCOMPARE(choices.first(), u"J2101"_s);
    QCOMPARE(p.class_code->text(), u"J2101"_s);
    QCOMPARE(p.group->currentText(), u"大学组"_s);
    QCOMPARE(entries(p.group), (QStringList{u"大学组"_s, u"高中组-技师"_s, u"高中组-高级工"_s}));
    // At construction the colour field stays empty even though the class field shows J2101.
    QVERIFY(p.color->text().isEmpty());
    QCOMPARE(p.color->placeholderText(), u"年级颜色，例如 #18B7E9"_s);
    QVERIFY(p.table->selectedItems().isEmpty());
    QCOMPARE(p.status->text(), kDefaultCaption);
    QVERIFY(f.owner.notices.empty());

    // A class of the index that is in no group is offered but not listed.
    Fixture g;
    g.indexed = {u"Z2799"_s, u"A0001"_s};
    // The new index list only takes effect through refresh_class_choices(). A0001 then sorts
    // first.
    g.page->refresh_class_choices();
    QCOMPARE(entries(g.page->class_code).first(), u"A0001"_s);
    QVERIFY(entries(g.page->class_code).contains(u"Z2799"_s));
    // Offered as a choice, but not added to any group.
    QCOMPARE(row_of(g.page->table, u"Z2799"_s), -1);
}

void TestCompetitionConfigPage::shows_saved_values_normalised()
{
    // Traced: " z2101 " is trimmed and upper-cased to Z2101, the second Z2101 is dropped, and q101
    // becomes Q101. In the second group z2101 is dropped because the first group already holds it,
    // and J2401 stays, giving 3 rows. Colours: " #ff0000 " becomes FF0000 for grade 21, "12345" is
    // rejected, and "##00ff00" becomes 00FF00 for the new grade 27.
    Fixture f([](json::Object& data) {
        json::Object groups;
        groups.insert(u"大学组"_s,
                      json::Array{json::Value(u" z2101 "_s), json::Value(u"Z2101"_s), json::Value(u"q101"_s)});
        groups.insert(u"高中组-技师"_s, json::Array{json::Value(u"z2101"_s), json::Value(u"J2401"_s)});
        data.insert(u"competition_groups"_s, groups);
        json::Object colors;
        colors.insert(u"21"_s, json::Value(u" #ff0000 "_s));
        colors.insert(u"22"_s, json::Value(u"12345"_s));
        colors.insert(u"27"_s, json::Value(u"##00ff00"_s));
        data.insert(u"competition_grade_colors"_s, colors);
    });
    CompetitionConfigPage& p = *f.page;
    QCOMPARE(p.table->rowCount(), 3);
    QCOMPARE(row_texts(p.table, 0), (QStringList{u"大学组"_s, u"1"_s, u"Z2101"_s, u"21"_s, u"FF0000"_s}));
    // Q101 has grade 10, for which no colour exists, so it shows the fallback D9EAF7.
    QCOMPARE(row_texts(p.table, 1), (QStringList{u"大学组"_s, u"2"_s, u"Q101"_s, u"10"_s, u"D9EAF7"_s}));
    // Grade 24 was not among the stored colours, so it keeps its default.
    QCOMPARE(row_texts(p.table, 2), (QStringList{u"高中组-技师"_s, u"1"_s, u"J2401"_s, u"24"_s, u"70AD47"_s}));
    QCOMPARE(p.status->text(), u"大学组 2 个班、高中组-技师 1 个班、高中组-高级工 0 个班。调整仅在保存后影响导出。"_s);
    QCOMPARE(p.colors.at(1).second, u"FFC000"_s);  // the invalid colour keeps the default
    // A grade absent from the defaults is appended at the end.
    QCOMPARE(p.colors.back(), (std::pair{u"27"_s, u"00FF00"_s}));

    // A stored value that is not an object gives the defaults.
    Fixture g([](json::Object& data) { data.insert(u"competition_groups"_s, json::Value(u"broken"_s)); });
    // The non-object value is ignored as a whole, giving all 49 default rows.
    QCOMPARE(g.page->table->rowCount(), 49);
}

void TestCompetitionConfigPage::rows_without_grade_or_colour()
{
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    // ABC has no digits, so it has no grade. Grade 28 of Z2801 has no colour yet.
    p.groups = {{u"大学组"_s, {u"ABC"_s, u"Z2801"_s}}, {u"高中组-技师"_s, {}}, {u"高中组-高级工"_s, {}}};
    // refresh(code) selects only an exact match, so "abc" selects nothing.
    p.refresh(u"abc"_s);  // case-sensitive: nothing selected
    QCOMPARE(row_texts(p.table, 0), (QStringList{u"大学组"_s, u"1"_s, u"ABC"_s, u""_s, u"D9EAF7"_s}));
    QCOMPARE(p.table->item(0, 4)->background().color(), QColor(0xD9, 0xEA, 0xF7));
    QCOMPARE(row_texts(p.table, 1).at(4), u"D9EAF7"_s);
    QVERIFY(p.table->selectedItems().isEmpty());
    // The table shows the new colour only after the next refresh.
    p.colors.emplace_back(u"28"_s, u"123ABC"_s);
    p.refresh(u"Z2801"_s);
    QCOMPARE(row_texts(p.table, 1).at(4), u"123ABC"_s);
    // refresh(code) also makes the matching row current.
    QCOMPARE(p.table->currentRow(), 1);

    p.groups = {{u"大学组"_s, {}}, {u"高中组-技师"_s, {}}, {u"高中组-高级工"_s, {}}};
    // All groups empty: no rows, and the caption still names all three groups with zero.
    p.refresh();
    QCOMPARE(p.table->rowCount(), 0);
    QCOMPARE(p.status->text(), u"大学组 0 个班、高中组-技师 0 个班、高中组-高级工 0 个班。调整仅在保存后影响导出。"_s);
}

void TestCompetitionConfigPage::add_or_move_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("stored");        // the code appended, or "" when refused
    QTest::addColumn<QString>("grade_colour");  // the colour stored for its grade
    QTest::addColumn<QString>("title");         // the refusal's title

    const QString bad_code = u"班级代码无效"_s;
    const QString bad_colour = u"颜色无效"_s;
    // Accepted codes are trimmed, including U+3000, and upper-cased; the shortest code is one
    // letter and two digits ("z26"). Accepted colours drop leading hashes, even two, plus
    // surrounding blanks, and are upper-cased. Refused colours: a blank after the hash, 5 or 7
    // digits, a non-hex letter, an embedded line feed, or nothing at all.
    QTest::newRow("lower case with blanks") << u"  z260101 "_s << u"#18B7E9"_s << u"Z260101"_s << u"18B7E9"_s << u""_s;
    QTest::newRow("letter and two digits") << u"z26"_s << u"18b7e9"_s << u"Z26"_s << u"18B7E9"_s << u""_s;
    QTest::newRow("ideographic blanks") << u"\u3000J2401\u3000"_s << u" ##18B7E9 "_s << u"J2401"_s << u"18B7E9"_s
                                        << u""_s;
    QTest::newRow("no letter") << u"2601"_s << u"#18B7E9"_s << u""_s << u""_s << bad_code;
    QTest::newRow("one digit") << u"Z2"_s << u"#18B7E9"_s << u""_s << u""_s << bad_code;
    QTest::newRow("empty code") << u"  "_s << u"#18B7E9"_s << u""_s << u""_s << bad_code;
    QTest::newRow("blank after hash") << u"Z2601"_s << u"# 18B7E9"_s << u""_s << u""_s << bad_colour;
    QTest::newRow("five digits") << u"Z2601"_s << u"18B7E"_s << u""_s << u""_s << bad_colour;
    QTest::newRow("beyond F") << u"Z2601"_s << u"18B7EG"_s << u""_s << u""_s << bad_colour;
    QTest::newRow("seven digits") << u"Z2601"_s << u"18B7E90"_s << u""_s << u""_s << bad_colour;
    QTest::newRow("line feed") << u"Z2601"_s << u"18B7E9\n1"_s << u""_s << u""_s << bad_colour;
    QTest::newRow("empty colour") << u"Z2601"_s << u""_s << u""_s << u""_s << bad_colour;
}

void TestCompetitionConfigPage::add_or_move()
{
    QFETCH(QString, code);
    QFETCH(QString, colour);
    QFETCH(QString, stored);
    QFETCH(QString, grade_colour);
    QFETCH(QString, title);

    Fixture f;
    CompetitionConfigPage& p = *f.page;
    // Adds to the third group; the stored code must end up last there.
    p.group->setCurrentIndex(2);
    p.class_code->setText(code);
    p.color->setText(colour);
    const ClassGroups groups_before = p.groups;
    const GradeColors colors_before = p.colors;
    // Snapshots taken before the call, for the refusal branch and the settings check.
    const json::Object data_before = f.owner.settings().data;

    p.add_or_move();

    // Settings data is never touched by add_or_move, whether the class is added or refused.
    QCOMPARE(json::Value(f.owner.settings().data), json::Value(data_before));
    // A refusal gives exactly one error notice and leaves the working copies, caption and table as
    // they were.
    if (stored.isEmpty()) {
        QCOMPARE(f.owner.notices.size(), size_t(1));
        QCOMPARE(f.owner.notices[0].title, title);
        QVERIFY(f.owner.notices[0].error);
        QCOMPARE(f.owner.notices[0].message, title == u"颜色无效"_s ? u"年级颜色应为 6 位十六进制颜色，例如 #18B7E9"_s
                                                                    : u"请输入类似 Z260101 或 J2401 的班级代码。"_s);
        QVERIFY(p.groups == groups_before);
        QVERIFY(p.colors == colors_before);
        QCOMPARE(p.status->text(), kDefaultCaption);
        QCOMPARE(p.table->rowCount(), 49);
        return;
    }
    QVERIFY(f.owner.notices.empty());
    QCOMPARE(f.group(2).last(), stored);
    // The class is in no other group afterwards.
    QCOMPARE(f.group(0).contains(stored) || f.group(1).contains(stored), false);
    // The colour is looked up by the grade derived from the stored code.
    const QString grade = grade_of(stored);
    const auto found = std::find_if(p.colors.begin(), p.colors.end(), [&](const auto& e) { return e.first == grade; });
    QVERIFY(found != p.colors.end());
    QCOMPARE(found->second, grade_colour);
    // The class's row is selected and loaded into the editor row.
    QCOMPARE(p.table->item(p.table->currentRow(), 2)->text(), stored);
    QCOMPARE(p.class_code->text(), stored);
    // The editor keeps the chosen group, and the colour field shows "#" plus the grade's stored
    // hex.
    QCOMPARE(p.group->currentIndex(), 2);
    QCOMPARE(p.color->text(), u"#"_s + grade_colour);
}

void TestCompetitionConfigPage::add_moves_between_groups_and_colours_grade()
{
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    // Already in the chosen group: moves to its end.
    p.group->setCurrentIndex(0);
    p.class_code->setText(u"Z2101"_s);
    // Setting the class text alone updates the colour field to that grade's colour.
    QCOMPARE(p.color->text(), u"#18B7E9"_s);  // the field follows the typed class's grade
    p.add_or_move();
    // Still 19 classes: Z2101 moved from the front to the end, and Z2102 is now first.
    QCOMPARE(f.group(0).size(), 19);
    QCOMPARE(f.group(0).first(), u"Z2102"_s);
    QCOMPARE(f.group(0).last(), u"Z2101"_s);

    // In another group: leaves it.
    p.group->setCurrentIndex(1);
    p.class_code->setText(u"J2303"_s);
    p.add_or_move();
    // 19 - 1 = 18 and 15 + 1 = 16; the table keeps 49 rows.
    QCOMPARE(f.group(0).size(), 18);
    QVERIFY(!f.group(0).contains(u"J2303"_s));
    QCOMPARE(f.group(1).last(), u"J2303"_s);
    QCOMPARE(p.table->rowCount(), 49);
    QCOMPARE(p.status->text(),
             u"大学组 18 个班、高中组-技师 16 个班、高中组-高级工 15 个班。调整仅在保存后影响导出。"_s);

    // A grade without colour takes the typed one, for every class of the grade.
    p.group->setCurrentIndex(0);
    p.class_code->setText(u"Z2701"_s);
    // Grade 27 has no colour, so the field shows the fallback D9EAF7.
    QCOMPARE(p.color->text(), u"#D9EAF7"_s);
    p.color->setText(u"#abcdef"_s);
    p.add_or_move();
    p.class_code->setText(u"J2702"_s);
    // J2702 is also grade 27, so the field already shows the colour just stored, upper-cased.
    QCOMPARE(p.color->text(), u"#ABCDEF"_s);
    p.add_or_move();
    QCOMPARE(row_texts(p.table, row_of(p.table, u"Z2701"_s)).at(4), u"ABCDEF"_s);
    QCOMPARE(row_texts(p.table, row_of(p.table, u"J2702"_s)).at(4), u"ABCDEF"_s);
    QCOMPARE(p.colors.back(), (std::pair{u"27"_s, u"ABCDEF"_s}));

    // A changed colour applies to the whole grade.
    p.class_code->setText(u"Z2102"_s);
    // Z2102 is grade 21, so the new colour also repaints J2101, another grade 21 class.
    p.color->setText(u"000000"_s);
    p.add_or_move();
    QCOMPARE(row_texts(p.table, row_of(p.table, u"J2101"_s)).at(4), u"000000"_s);
    QVERIFY(f.owner.notices.empty());
    // Adding does not add the code to the class choices.
    QVERIFY(!entries(p.class_code).contains(u"Z2701"_s));
}

void TestCompetitionConfigPage::move_up_and_down()
{
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    f.select(u"Z2102"_s);
    // Z2102 moves from index 1 to 0; order numbers are rewritten and the selection follows the
    // moved class.
    p.move_selected(-1);
    QCOMPARE(f.group(0).mid(0, 2), (QStringList{u"Z2102"_s, u"Z2101"_s}));
    QCOMPARE(p.table->item(p.table->currentRow(), 2)->text(), u"Z2102"_s);
    QCOMPARE(row_texts(p.table, 0).at(1), u"1"_s);
    QCOMPARE(row_texts(p.table, 0).at(2), u"Z2102"_s);

    // The first class does not move up, silently; no wrap-around.
    const ClassGroups before = p.groups;
    p.move_selected(-1);
    QVERIFY(p.groups == before);
    // From [Z2102, Z2101, J2101] with Z2102 selected, the first move gives [Z2101, Z2102, J2101]
    // and the second gives [Z2101, J2101, Z2102].
    p.move_selected(1);
    p.move_selected(1);
    QCOMPARE(f.group(0).mid(0, 3), (QStringList{u"Z2101"_s, u"J2101"_s, u"Z2102"_s}));

    // The last class of a group does not move down into the next group.
    f.select(u"J2305"_s);
    const ClassGroups at_end = p.groups;
    p.move_selected(1);
    QVERIFY(p.groups == at_end);
    // The refusal at the group's end is silent: no notice.
    QVERIFY(f.owner.notices.empty());
    QCOMPARE(p.class_code->text(), u"J2305"_s);
    QCOMPARE(p.group->currentIndex(), 0);

    // Selecting a row of another group loads it into the editor row.
    f.select(u"Z260302"_s);
    QCOMPARE(p.group->currentIndex(), 2);
    QCOMPARE(p.class_code->text(), u"Z260302"_s);
    QCOMPARE(p.color->text(), u"#F28C6F"_s);
}

void TestCompetitionConfigPage::remove_and_refusals_without_row()
{
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    p.class_code->setText(u"Z2201"_s);
    // With no current row the editor row is left as typed.
    p.load_selected();  // no current row: nothing happens
    QCOMPARE(p.class_code->text(), u"Z2201"_s);
    p.move_selected(1);
    p.remove_selected();
    // One error notice for each of the two commands, both titled by the same selection request.
    QCOMPARE(f.owner.notices.size(), size_t(2));
    QCOMPARE(f.owner.notices[0].title, u"请选择班级"_s);
    QCOMPARE(f.owner.notices[0].message, u"先选择需要调整顺序的班级。"_s);
    QCOMPARE(f.owner.notices[1].message, u"先选择需要移出分组的班级。"_s);
    QVERIFY(f.owner.notices[1].error);
    QCOMPARE(p.table->rowCount(), 49);

    f.select(u"Z260101"_s);
    p.remove_selected();
    QVERIFY(!f.group(1).contains(u"Z260101"_s));
    // Removing drops one row, 49 to 48, and the caption's count for that group falls from 15 to
    // 14.
    QCOMPARE(p.table->rowCount(), 48);
    QCOMPARE(row_of(p.table, u"Z260101"_s), -1);
    QCOMPARE(p.colors.at(5), (std::pair{u"26"_s, u"F28C6F"_s}));  // the grade keeps its colour
    QCOMPARE(p.status->text(),
             u"大学组 19 个班、高中组-技师 14 个班、高中组-高级工 15 个班。调整仅在保存后影响导出。"_s);
}

void TestCompetitionConfigPage::commands_act_on_the_selected_row_only_data()
{
    // Clicks on the table, in order ("^" holds Ctrl), then the button; the start of 大学组 afterwards and the
    // refusal shown ("" for none). 大学组 begins Z2101, Z2102, J2101 (rows 0 to 2).
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<QString>("refusal");
    const QStringList unchanged{u"Z2101"_s, u"Z2102"_s, u"J2101"_s};
    const QString no_move = u"先选择需要调整顺序的班级。"_s;
    const QString no_remove = u"先选择需要移出分组的班级。"_s;
    // A click and then a Ctrl+click on the same row leaves it current but not selected.
    const QStringList unselected{u"1"_s, u"^1"_s};
    QTest::newRow("remove selected") << QStringList{u"1"_s} << u"移出分组"_s
                                     << QStringList{u"Z2101"_s, u"J2101"_s, u"J2102"_s} << QString();
    QTest::newRow("remove current unselected") << unselected << u"移出分组"_s << unchanged << no_remove;
    QTest::newRow("remove no row") << QStringList{} << u"移出分组"_s << unchanged << no_remove;
    QTest::newRow("up selected") << QStringList{u"1"_s} << u"上移"_s << QStringList{u"Z2102"_s, u"Z2101"_s, u"J2101"_s}
                                 << QString();
    QTest::newRow("up current unselected") << unselected << u"上移"_s << unchanged << no_move;
    QTest::newRow("down selected") << QStringList{u"1"_s} << u"下移"_s
                                   << QStringList{u"Z2101"_s, u"J2101"_s, u"Z2102"_s} << QString();
    QTest::newRow("down current unselected") << unselected << u"下移"_s << unchanged << no_move;
    // Row 0 is selected and then deselected, then row 1 is clicked, so only row 1 is selected and
    // the move applies to it.
    QTest::newRow("down reselected") << QStringList{u"0"_s, u"^0"_s, u"1"_s} << u"下移"_s
                                     << QStringList{u"Z2101"_s, u"J2101"_s, u"Z2102"_s} << QString();
}

void TestCompetitionConfigPage::commands_act_on_the_selected_row_only()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, button);
    QFETCH(QStringList, start);
    QFETCH(QString, refusal);
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    // The host is shown and exposed so that real mouse clicks reach the table.
    f.host.resize(900, 900);
    f.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    test::click_rows(p.table, clicks);
    f.button(button)->click();

    QCOMPARE(f.group(0).mid(0, 3), start);
    // The row count drops to 48 only for a removal that was not refused.
    QCOMPARE(p.table->rowCount(), refusal.isEmpty() && button == u"移出分组"_s ? 48 : 49);
    if (refusal.isEmpty()) {
        QVERIFY(f.owner.notices.empty());
    } else {
        QCOMPARE(f.owner.notices.size(), size_t(1));
        QCOMPARE(f.owner.notices[0].title, u"请选择班级"_s);
        QCOMPARE(f.owner.notices[0].message, refusal);
    }
}

void TestCompetitionConfigPage::typed_prefix_of_a_class_is_added_as_typed()
{
    // Z260101 is listed; typing Z2601 adds Z2601, and the colour field follows the typed text alone.
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    f.host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    p.class_code->setFocus();
    QTRY_VERIFY(p.class_code->lineEdit()->hasFocus());  // Qt completes only in a focused field
    // Both fields are cleared before the recorder is connected, so it only sees changes made by
    // typing.
    p.class_code->setText(QString());
    p.color->clear();
    QStringList colours;
    QObject::connect(p.color, &QLineEdit::textChanged, p.color, [&](const QString& text) { colours << text; });
    QTest::keyClicks(p.class_code->lineEdit(), u"Z2601"_s);
    // Return keeps the typed text instead of the longer listed class.
    QTest::keyClick(p.class_code->lineEdit(), Qt::Key_Return);
    QCOMPARE(p.class_code->text(), u"Z2601"_s);
    QCOMPARE(colours, (QStringList{u"#F28C6F"_s}));  // grade 26 from "Z26" on; set once, never another class's
    p.group->setCurrentIndex(0);
    p.add_or_move();
    QCOMPARE(f.group(0).last(), u"Z2601"_s);
    // The listed Z260101 stays where it was in the second group.
    QVERIFY(f.group(1).contains(u"Z260101"_s));
}

void TestCompetitionConfigPage::class_choices_follow_working_copy()
{
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    p.group->setCurrentIndex(0);
    p.class_code->setText(u"Z2901"_s);
    p.color->setText(u"#112233"_s);
    // Z2901 now exists only in the working copy, not in the index.
    p.add_or_move();
    f.indexed = {u"Z3001"_s, u"Z2101"_s};
    p.class_code->setText(u"x9 "_s);  // typed, in neither source: kept unstripped
    p.refresh_class_choices();
    const QStringList choices = entries(p.class_code);
    // 49 listed + Z2901 + Z3001 = 51. Z2101 is counted once, and the typed "x9 " is not added.
    QCOMPARE(choices.size(), 51);
    QVERIFY(choices.contains(u"Z2901"_s));
    // Z3001 sorts after every other choice.
    QCOMPARE(choices.last(), u"Z3001"_s);
    QCOMPARE(p.class_code->text(), u"x9 "_s);

    // An empty field shows the first choice, and the colour of its grade.
    p.class_code->setText(QString());
    p.refresh_class_choices();
    QCOMPARE(p.class_code->text(), u"J2101"_s);
    QCOMPARE(p.color->text(), u"#18B7E9"_s);
}

void TestCompetitionConfigPage::class_index_failure()
{
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    p.class_code->setText(u"Z2201"_s);
    f.index_fails = true;
    // The callback's exception is caught, and its message becomes one error notice.
    p.refresh_class_choices();
    QCOMPARE(f.owner.notices.size(), size_t(1));
    QCOMPARE(f.owner.notices[0].message, u"database is locked"_s);
    QVERIFY(f.owner.notices[0].error);
    // The 49 choices from before the failure remain.
    QCOMPARE(entries(p.class_code).size(), 49);
    QCOMPARE(p.class_code->text(), u"Z2201"_s);

    // At construction the failure reaches the caller, and the fields made so far belong to the host.
    FakeOwner owner;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // Counts widgets without a parent, that is, top-level widgets.
    const auto parentless = [] {
        const QWidgetList all = QApplication::allWidgets();
        return std::count_if(all.begin(), all.end(), [](const QWidget* w) { return !w->parent(); });
    };
    const auto before = parentless();
    QVERIFY_THROWS_EXCEPTION(
        DatabaseError, CompetitionConfigPage(
                           owner, []() -> QStringList { throw DatabaseError(u"file is not a database"_s); }, layout));
    // An equal count means every widget made before the throw got a parent or was deleted.
    QCOMPARE(parentless(), before);
}

void TestCompetitionConfigPage::nothing_written_before_save()
{
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    const QByteArray file_before = f.settings_file();
    const json::Value data_before(f.owner.settings().data);
    f.select(u"Z2102"_s);
    p.move_selected(-1);
    p.remove_selected();
    p.class_code->setText(u"Z2901"_s);
    p.color->setText(u"#112233"_s);
    // Reordering, removing and adding all edit the working copies only.
    p.add_or_move();
    QCOMPARE(json::Value(f.owner.settings().data), data_before);
    // Both the settings object and the file bytes must be unchanged.
    QCOMPARE(f.settings_file(), file_before);
}

void TestCompetitionConfigPage::save_writes_both_keys_and_refreshes_scores()
{
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    // The score page uses the same owner. Assigning it lets save() reach it through score_page().
    ScorePage scores(f.owner);
    f.owner.score = &scores;
    QVERIFY(!entries(scores.class_code).contains(u"Z2701"_s));

    p.groups[2].second.clear();  // an empty group is stored as an empty list
    p.group->setCurrentIndex(1);
    p.class_code->setText(u"Z2701"_s);
    p.color->setText(u"#123456"_s);
    p.add_or_move();
    p.save();

    // Exactly one notice, the success notice, and not flagged as an error.
    QCOMPARE(f.owner.notices.size(), size_t(1));
    QCOMPARE(f.owner.notices[0].title, u"分组配置已保存"_s);
    QCOMPARE(f.owner.notices[0].message, u"周汇总和月汇总将使用新的班级顺序与年级颜色。"_s);
    QVERIFY(!f.owner.notices[0].error);
    QCOMPARE(p.status->text(), kSavedCaption);
    // Saving refreshed the score page's class choices to include Z2701.
    QVERIFY(entries(scores.class_code).contains(u"Z2701"_s));

    // What reached the file, read back from disk.
    const json::Value saved = json::parse(f.settings_file());
    const json::Object& groups = saved.object().find(u"competition_groups")->object();
    QCOMPARE(groups.size(), 3);
    QCOMPARE(groups.begin()->first, u"大学组"_s);
    QCOMPARE(codes_of(*groups.find(u"大学组")).size(), 19);
    QCOMPARE(codes_of(*groups.find(u"高中组-技师")).last(), u"Z2701"_s);
    QVERIFY(groups.find(u"高中组-高级工")->array().empty());
    const json::Object& colors = saved.object().find(u"competition_grade_colors")->object();
    // Seven grades: the six defaults plus grade 27.
    QCOMPARE(colors.size(), 7);
    QCOMPARE(colors.find(u"21")->to_string(), u"18B7E9"_s);
    QCOMPARE(colors.find(u"27")->to_string(), u"123456"_s);
    // Parsing the stored data again gives exactly the working copies.
    QVERIFY(configured_groups(f.owner.settings().data) == p.groups);
    QVERIFY(configured_colors(f.owner.settings().data) == p.colors);

    // The stored copies are independent of the working copies; the table is not rebuilt by saving.
    f.select(u"Z2701"_s);
    p.remove_selected();
    // Removing after the save changes only the working copy; the stored group still ends with
    // Z2701.
    QCOMPARE(codes_of(*f.owner.settings().data.find(u"competition_groups")->object().find(u"高中组-技师")).last(),
             u"Z2701"_s);

    // Without a score page the groups are stored all the same.
    f.owner.score = nullptr;
    p.save();
    QCOMPARE(f.owner.notices.back().title, u"分组配置已保存"_s);
    // The second save writes the removal even with no score page to refresh.
    QVERIFY(!codes_of(*f.owner.settings().data.find(u"competition_groups")->object().find(u"高中组-技师"))
                 .contains(u"Z2701"_s));
}

void TestCompetitionConfigPage::save_refuses_duplicates()
{
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    const json::Value data_before(f.owner.settings().data);
    // Z2101 now sits in both the first and second groups.
    p.groups[1].second.append(u"Z2101"_s);
    p.save();
    QCOMPARE(f.owner.notices.size(), size_t(1));
    QCOMPARE(f.owner.notices[0].title, u"分组重复"_s);
    QCOMPARE(f.owner.notices[0].message, u"同一班级只能属于一个组。"_s);
    // The refusal writes nothing and keeps the caption.
    QCOMPARE(json::Value(f.owner.settings().data), data_before);
    QCOMPARE(p.status->text(), kDefaultCaption);
}

void TestCompetitionConfigPage::save_failure_keeps_caption()
{
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    ScorePage scores(f.owner);
    f.owner.score = &scores;
    // A folder in the temporary file's place makes the write fail.
    QVERIFY(QDir(f.owner.home.path()).mkdir(u"settings.tmp"_s));
    const QByteArray file_before = f.settings_file();
    p.class_code->setText(u"Z2701"_s);
    p.color->setText(u"#123456"_s);
    // The class goes to the first group, the group field's default here.
    p.add_or_move();
    p.save();
    QCOMPARE(f.owner.notices.size(), size_t(1));
    QCOMPARE(f.owner.notices[0].title, u"保存失败"_s);
    QVERIFY(f.owner.notices[0].error);
    QVERIFY(!f.owner.notices[0].message.isEmpty());
    // The file on disk still holds its earlier bytes.
    QCOMPARE(f.settings_file(), file_before);
    QVERIFY(p.status->text() != kSavedCaption);
    // The score page was not refreshed after the failed write.
    QVERIFY(!entries(scores.class_code).contains(u"Z2701"_s));
    // The settings object already holds the new groups; a later save of any page writes them.
    QVERIFY(configured_groups(f.owner.settings().data) == p.groups);
}

// The settings file holds the new groups but its folder could not be synced: the save stands (caption, score page
// choices, file), and an error bar says it may not survive a power cut, naming the settings file.
void TestCompetitionConfigPage::saved_but_not_confirmed()
{
#ifndef Q_OS_LINUX
    // Skipped on other platforms, where the folder-sync failure cannot be injected.
    QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    ScorePage scores(f.owner);
    f.owner.score = &scores;
    p.group->setCurrentIndex(1);
    p.class_code->setText(u"Z2701"_s);
    p.color->setText(u"#123456"_s);
    p.add_or_move();
    const QString home = QFileInfo(f.owner.settings().path).canonicalPath();
    // Skips when the injection cannot be armed in this process.
    if (!test::fail_folder_sync(home)) QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
    p.save();
    test::set_fs_failures("");
    QCOMPARE(f.owner.notices.size(), size_t(1));
    QCOMPARE(f.owner.notices[0].title, u"分组配置已保存"_s);
    // The success title, but flagged as an error.
    QVERIFY(f.owner.notices[0].error);
    QCOMPARE(f.owner.notices[0].message, test::not_lasting(f.owner.settings().path));
    QCOMPARE(p.status->text(), kSavedCaption);
    // As after a full success, the caption, choices and file all carry the new groups.
    QVERIFY(entries(scores.class_code).contains(u"Z2701"_s));
    const json::Value saved = json::parse(f.settings_file());
    QCOMPARE(codes_of(*saved.object().find(u"competition_groups")->object().find(u"高中组-技师")).last(), u"Z2701"_s);
    QCOMPARE(saved.object().find(u"competition_grade_colors")->object().find(u"27")->to_string(), u"123456"_s);
#endif
}

void TestCompetitionConfigPage::buttons_are_wired()
{
    Fixture f;
    CompetitionConfigPage& p = *f.page;
    // All five buttons must exist by their exact text; the message names any that is missing.
    for (const QString& text : {u"添加或移动班级"_s, u"上移"_s, u"下移"_s, u"移出分组"_s, u"保存分组配置"_s})
        QVERIFY2(f.button(text), qPrintable(text));

    f.select(u"Z2102"_s);
    f.button(u"上移"_s)->click();
    QCOMPARE(f.group(0).first(), u"Z2102"_s);
    f.button(u"下移"_s)->click();
    QCOMPARE(f.group(0).at(1), u"Z2102"_s);
    f.button(u"移出分组"_s)->click();
    QVERIFY(!f.group(0).contains(u"Z2102"_s));
    // Lower-case input is stored upper-cased, at the end of the chosen first group.
    p.class_code->setText(u"z2102"_s);
    f.button(u"添加或移动班级"_s)->click();
    QCOMPARE(f.group(0).last(), u"Z2102"_s);
    QVERIFY(f.owner.notices.empty());
    f.button(u"保存分组配置"_s)->click();
    QCOMPARE(f.owner.notices.back().title, u"分组配置已保存"_s);
    // The save button writes the working copy, including the class just added back.
    QCOMPARE(codes_of(*f.owner.settings().data.find(u"competition_groups")->object().find(u"大学组")).last(),
             u"Z2102"_s);
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestCompetitionConfigPage)
#include "test_competition_config_page.moc"
