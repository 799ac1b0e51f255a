// The class-group section: editing the working copies and saving them into the settings.

#include "scoring/competition_config_page.h"

#include "core/error.h"
#include "forms/owner.h"
#include "core/settings.h"
#include "core/text.h"
#include "fluent/fluent.h"
#include "scoring/score_page.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// save() writes the group lists and the grade colours into the settings data under these keys.
const QString kGroupsKey = u"competition_groups"_s;
const QString kColorsKey = u"competition_grade_colors"_s;

}  // namespace

void CompetitionConfigPage::refresh_class_choices()
{
    guarded(u"无法读取班级列表"_s, [this] { fill_class_choices(); });
}

void CompetitionConfigPage::sync_grade_color(const QString& code)
{
    const QString grade = grade_of(code);
    if (grade.isEmpty()) return;
    // Colours are kept without '#'; a grade with no entry shows the default colour from
    // color_of_grade().
    color->setText(u"#"_s + color_of_grade(grade));
}

QString CompetitionConfigPage::validated_color() const
{
    static const QRegularExpression hex(u"^[0-9A-F]{6}$"_s);
    QString value = strip_ws(color->text());
    // Any number of leading '#' are dropped and the rest is upper-cased: "#18b7e9" and "##18B7E9"
    // both give "18B7E9", which is returned without '#'.
    qsizetype hashes = 0;
    while (hashes < value.size() && value.at(hashes) == u'#') ++hashes;
    value = value.mid(hashes).toUpper();
    // "$" would also match before a final line feed; the length check rules that out.
    if (value.size() != 6 || !hex.match(value).hasMatch())
        throw ValueError(u"年级颜色应为 6 位十六进制颜色，例如 #18B7E9"_s);
    return value;
}

void CompetitionConfigPage::add_or_move()
{
    // Upper-cased so that "z260101" is the same class as a stored "Z260101".
    const QString code = strip_ws(class_code->text()).toUpper();
    const QString grade = grade_of(code);
    if (code.isEmpty() || grade.isEmpty()) {
        owner.notify(u"班级代码无效"_s, u"请输入类似 Z260101 或 J2401 的班级代码。"_s, true);
        return;
    }
    QString hex;
    try {
        hex = validated_color();
    } catch (const ValueError& e) {
        owner.notify(u"颜色无效"_s, e.message(), true);
        return;
    }
    QStringList* target = group_list(group->currentText());
    if (!target) return;  // the choice always holds one of the three groups

    // Taking the code out of every group first keeps each class in one group; a class already in
    // the chosen group moves to its end.
    for (auto& entry : groups) entry.second.removeAll(code);
    target->append(code);
    // There is one colour per grade, so changing it recolours every class of that grade.
    const auto found =
        std::find_if(colors.begin(), colors.end(), [&](const auto& entry) { return entry.first == grade; });
    if (found != colors.end())
        found->second = hex;
    else
        colors.emplace_back(grade, hex);
    // Only the working copies change here; nothing reaches the settings until save().
    refresh(code);
}

CompetitionConfigPage::Selection CompetitionConfigPage::selected() const
{
    // Column 0 holds the group and column 2 the code, as refresh() fills them.
    const int r = fluent::selectedCurrentRow(table);
    if (r < 0) return {};
    Selection s;
    if (const QTableWidgetItem* item = table->item(r, 0)) s.group = item->text();
    if (const QTableWidgetItem* item = table->item(r, 2)) s.code = item->text();
    return s;
}

void CompetitionConfigPage::load_selected()
{
    const Selection s = selected();
    if (!s.code || s.code->isEmpty()) return;
    const auto* name = std::find(GROUP_NAMES.begin(), GROUP_NAMES.end(), QStringView(s.group.value_or(QString())));
    // The combo box holds the names in GROUP_NAMES order, so a name's position in that array is
    // its item index.
    if (name != GROUP_NAMES.end()) group->setCurrentIndex(int(name - GROUP_NAMES.begin()));
    class_code->setText(*s.code);
    sync_grade_color(*s.code);
}

void CompetitionConfigPage::move_selected(int delta)
{
    const Selection s = selected();
    if (!s.code || s.code->isEmpty()) {
        owner.notify(u"请选择班级"_s, u"先选择需要调整顺序的班级。"_s, true);
        return;
    }
    QStringList* list = group_list(s.group.value_or(QString()));
    if (!list) return;
    const qsizetype old = list->indexOf(*s.code);
    if (old < 0) return;
    const qsizetype target = old + delta;
    // delta is -1 or 1, and at either end nothing moves. Moving B up in [A, B, C] gives old 1 and
    // target 0, which yields [B, A, C].
    if (target < 0 || target >= list->size()) return;
    list->swapItemsAt(old, target);
    refresh(*s.code);
}

void CompetitionConfigPage::remove_selected()
{
    const Selection s = selected();
    if (!s.code || s.code->isEmpty()) {
        owner.notify(u"请选择班级"_s, u"先选择需要移出分组的班级。"_s, true);
        return;
    }
    if (QStringList* list = group_list(s.group.value_or(QString()))) list->removeAll(*s.code);
    refresh();
}

void CompetitionConfigPage::save()
{
    qsizetype total = 0;
    QSet<QString> distinct;
    // A class in two groups counts twice in total but once in the set. For example, codes A and B
    // in one group and A in another give 3 against 2, and nothing is saved.
    for (const auto& [name, list] : groups) {
        total += list.size();
        for (const QString& code : list) distinct.insert(code);
    }
    if (total != distinct.size()) {
        owner.notify(u"分组重复"_s, u"同一班级只能属于一个组。"_s, true);
        return;
    }

    Settings& settings = owner.settings();
    // The settings data holds the new lists before save() writes them out.
    settings.data.insert(kGroupsKey, to_json(groups));
    settings.data.insert(kColorsKey, to_json(colors));
    QString warning;  // saved, but perhaps not lasting
    try {
        settings.save();
    } catch (const NotDurableError& e) {
        warning = e.message();
    } catch (const Error& e) {
        owner.notify(u"保存失败"_s, e.message(), true);
        return;
    }

    // The score page's class choices are refreshed after the change.
    if (ScorePage* scores = owner.score_page()) scores->refresh_class_choices();
    status->setText(u"分组、顺序和年级颜色已保存，下一次导出立即生效。"_s);
    if (!warning.isEmpty())
        owner.notify(u"分组配置已保存"_s, warning, true);
    else
        owner.notify(u"分组配置已保存"_s, u"周汇总和月汇总将使用新的班级顺序与年级颜色。"_s);
}

}  // namespace tamsel
