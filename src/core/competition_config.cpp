/*
 * Holds the fixed table of data sources with their areas and returns one source's areas by exact,
 * case-sensitive name match, the first match winning.
 */
#include "core/competition_config.h"

namespace tamsel {

using namespace Qt::StringLiterals;

const NamedLists COMPETITION_SOURCE_LOCATIONS{
    {u"寝室"_s, {u"A栋"_s, u"B栋"_s, u"C栋"_s, u"D栋"_s}},
    {u"学生会"_s, {u"3号教学楼"_s, u"4号教学楼"_s}},
    {u"值日领导"_s, {u"3号楼"_s, u"4号楼"_s}},
    {u"值日老师"_s, {u"3号楼"_s, u"4号楼"_s}},
};

QStringList source_areas(QStringView source)
{
    for (const auto& [name, areas] : COMPETITION_SOURCE_LOCATIONS) {
        if (name == source) return areas;
    }
    return {};
}

}  // namespace tamsel
