/*
 * Reads the competition's class groups and grade colours from a settings object, falling back to
 * built-in tables, and turns tables back into JSON objects. configured_groups walks the fixed
 * group names in order and takes each stored list's text or number entries, normalised and
 * deduplicated across groups. configured_colors starts from the default colours and overlays each
 * stored grade whose value normalises to six hex digits. ensure_competition_config fills in only
 * absent keys.
 */
#include "core/competition_groups.h"

#include "core/text.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace tamsel {

using namespace Qt::StringLiterals;

// The group order matches GROUP_NAMES, so these defaults and a configured result list the groups
// alike.
const ClassGroups DEFAULT_CLASS_GROUPS{
    {u"大学组"_s,
     {u"Z2101"_s, u"Z2102"_s, u"J2101"_s, u"J2102"_s, u"J2103"_s, u"Z2201"_s, u"Z2202"_s, u"Z2203"_s, u"J2201"_s,
      u"J2202"_s, u"Z2301"_s, u"Z2302"_s, u"Z2303"_s, u"Z2304"_s, u"Z2305"_s, u"J2301"_s, u"J2302"_s, u"J2303"_s,
      u"J2305"_s}},
    {u"高中组-技师"_s,
     {u"Z2401"_s, u"Z2402"_s, u"Z2403"_s, u"J2401"_s, u"J2402"_s, u"Z2501"_s, u"Z2502"_s, u"Z2503"_s, u"J2501"_s,
      u"J2502"_s, u"Z260101"_s, u"Z260201"_s, u"Z260301"_s, u"Z260401"_s, u"Z260501"_s}},
    {u"高中组-高级工"_s,
     {u"Z2404"_s, u"Z2405"_s, u"J2403"_s, u"J2404"_s, u"J2405"_s, u"J2406"_s, u"Z2504"_s, u"Z2505"_s, u"J2503"_s,
      u"J2504"_s, u"J2505"_s, u"Z260302"_s, u"Z260502"_s, u"Z260601"_s, u"Z260701"_s}},
};

const GradeColors DEFAULT_GRADE_COLORS{
    {u"21"_s, u"18B7E9"_s}, {u"22"_s, u"FFC000"_s}, {u"23"_s, u"FFF200"_s},
    {u"24"_s, u"70AD47"_s}, {u"25"_s, u"A66DD4"_s}, {u"26"_s, u"F28C6F"_s},
};

namespace {

const QString GROUPS_KEY = u"competition_groups"_s;
const QString COLORS_KEY = u"competition_grade_colors"_s;

// A stored entry as text: texts as they are, numbers as written; anything else has no text.
std::optional<QString> entry_text(const json::Value& v)
{
    if (v.is_string()) return v.to_string();
    // A number keeps the text it was stored with, so a numeric class code such as 2101 reads back
    // as "2101".
    if (v.is_number()) return QString::fromLatin1(v.number_lexeme());
    return std::nullopt;
}

bool is_ascii_letter(char32_t c)
{
    // ASCII only: a full-width or accented letter makes grade_of return an empty text.
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

bool is_hex_color(const QString& s)
{
    // Expects upper-case input, since callers upper-case first; a lower-case digit A-F would fail
    // here.
    if (s.size() != 6) return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F'))) return false;
    }
    return true;
}

}  // namespace

QString grade_of(QStringView class_code)
{
    // Code points, not UTF-16 units, so a character beyond U+FFFF counts once; " Z2601 " trims to
    // Z,2,6,0,1 and yields "26".
    const QList<uint> cps = strip_ws(class_code).toUcs4();
    if (cps.size() < 3 || !is_ascii_letter(cps[0]) || !QChar::isDigit(cps[1]) || !QChar::isDigit(cps[2])) return {};
    const char32_t digits[2]{cps[1], cps[2]};
    return QString::fromUcs4(digits, 2);
}

ClassGroups configured_groups(const json::Object& data)
{
    const json::Value* stored = data.find(GROUPS_KEY);
    // A missing or non-object member gives the defaults, but an object lacking a list, or holding
    // a non-array, gives that group no codes.
    if (!stored || !stored->is_object()) return DEFAULT_CLASS_GROUPS;
    ClassGroups result;
    // Shared by all groups: a code listed under two groups stays only in the earlier one in
    // GROUP_NAMES order.
    QSet<QString> seen;
    for (QStringView name : GROUP_NAMES) {
        QStringList codes;
        const json::Value* list = stored->object().find(name);
        if (list && list->is_array()) {
            for (const json::Value& entry : list->array()) {
                const std::optional<QString> text = entry_text(entry);
                if (!text) continue;
                // For example " z2101 " becomes "Z2101"; an entry that is empty after trimming is
                // skipped.
                const QString code = strip_ws(*text).toUpper();
                if (code.isEmpty() || seen.contains(code)) continue;
                seen.insert(code);
                codes.append(code);
            }
        }
        // Added even with no codes, so the result always holds exactly the three groups.
        result.emplace_back(name.toString(), codes);
    }
    return result;
}

GradeColors configured_colors(const json::Object& data)
{
    GradeColors result = DEFAULT_GRADE_COLORS;
    const json::Value* stored = data.find(COLORS_KEY);
    if (!stored || !stored->is_object()) return result;
    for (const auto& member : stored->object()) {
        const QString& grade = member.first;  // a named variable: lambdas may not capture structured bindings in C++20
        const std::optional<QString> text = entry_text(member.second);
        if (!text) continue;
        QString color = strip_ws(*text);
        qsizetype hashes = 0;
        while (hashes < color.size() && color[hashes] == u'#') ++hashes;
        color = color.mid(hashes).toUpper();
        if (!is_hex_color(color)) continue;
        // A known grade is overwritten in place, keeping the defaults' order; an unknown one is
        // appended after them.
        auto it = std::find_if(result.begin(), result.end(), [&](const auto& e) { return e.first == grade; });
        if (it != result.end())
            it->second = color;
        else
            result.emplace_back(grade, color);
    }
    return result;
}

json::Object to_json(const NamedLists& lists)
{
    json::Object object;
    for (const auto& [name, entries] : lists) {
        json::Array array;
        array.reserve(entries.size());
        for (const QString& entry : entries) array.emplace_back(entry);
        object.insert(name, std::move(array));
    }
    return object;
}

json::Object to_json(const GradeColors& colors)
{
    json::Object object;
    for (const auto& [grade, color] : colors) object.insert(grade, color);
    return object;
}

bool ensure_competition_config(json::Object& data)
{
    bool added = false;
    // Only absence counts: a present but malformed member is left as stored, and the readers fall
    // back by their own rules.
    if (!data.contains(GROUPS_KEY)) {
        data.insert(GROUPS_KEY, to_json(DEFAULT_CLASS_GROUPS));
        added = true;
    }
    if (!data.contains(COLORS_KEY)) {
        data.insert(COLORS_KEY, to_json(DEFAULT_GRADE_COLORS));
        added = true;
    }
    // The caller decides from this whether the changed object needs saving.
    return added;
}

}  // namespace tamsel
