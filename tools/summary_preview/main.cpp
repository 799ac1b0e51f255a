// Writes a sample weekly summary with the built style template: the default groups, with a few scores, followed by
// a group without classes, so every kind of block shows.
//
//   tamsel_summary_sample <output.xlsx> [template.xlsx]

#include "core/competition_groups.h"
#include "core/error.h"
#include "scoring/score_export.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Builds one score record; every record carries the same week label that main later passes to the
// export.
tamsel::ScoreRecord record(const QString& day, const QString& code, const QString& item, const QString& direction,
                           double points)
{
    tamsel::ScoreRecord r;
    r.day = day;
    r.week = u"第2/3周"_s;
    r.class_code = code;
    r.item = item;
    r.direction = direction;
    r.points = points;
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Accepts the output path alone or with a template path; any other argument count prints the
    // usage and exits with 2, which keeps it apart from the exit code 1 used for export errors.
    if (args.size() < 2 || args.size() > 3) {
        std::fputs("usage: tamsel_summary_sample <output.xlsx> [template.xlsx]\n", stderr);
        return 2;
    }
    // Without a second argument, the template is taken from the directory named by the
    // TAMSEL_SAMPLE_ASSETS_DIR macro.
    const QString template_file =
        args.size() == 3 ? args.at(2)
                         : QStringLiteral(TAMSEL_SAMPLE_ASSETS_DIR) + u"/competition-summary-template.xlsx"_s;
    tamsel::ClassGroups groups = tamsel::DEFAULT_CLASS_GROUPS;
    // Appends a group whose class list is empty after the default groups.
    groups.emplace_back(u"空组"_s, QStringList{});
    // Z2101 gets two records, one deduction and one bonus, and J2401 gets two small fractional
    // bonuses.
    const std::vector<tamsel::ScoreRecord> records{
        record(u"2026-09-07"_s, u"Z2101"_s, u"纪律扣分"_s, u"扣分"_s, 1.5),
        record(u"2026-09-08"_s, u"Z2101"_s, u"卫生优胜"_s, u"加分"_s, 3),
        record(u"2026-09-09"_s, u"Z2102"_s, u"寝室"_s, u"扣分"_s, 2),
        record(u"2026-09-10"_s, u"J2401"_s, u"文明寝室"_s, u"加分"_s, 0.1),
        record(u"2026-09-11"_s, u"J2401"_s, u"好人好事"_s, u"加分"_s, 0.2),
    };
    try {
        tamsel::export_weekly_summary(args.at(1), u"第2/3周"_s, records, groups, {}, template_file);
    } catch (const tamsel::Error& e) {
        // A failed export surfaces as tamsel::Error; its message is printed as UTF-8 and the tool
        // exits with 1.
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
