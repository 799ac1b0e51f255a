// The score page's export commands with a fake owner and scripted save dialogs: the checks before the dialog,
// proposed names, cancelled dialogs, the groups taken from the settings, and the message bars.

#include "fake_owner.h"

#include "core/error.h"
#include "scoring/score_page.h"
#include "scoring/score_page_export.h"
#include "scoring/score_store.h"
#include "xlsx/workbook.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace tamsel;
using namespace Qt::StringLiterals;

namespace {

const QString kTemplate = QStringLiteral(TAMSEL_ASSETS_DIR) + u"/competition-summary-template.xlsx"_s;

ScoreInput scored(const QString& day, const QString& week, const QString& code, double points)
{
    return ScoreInput{.day = day,
                      .week = week,
                      .class_code = code,
                      .item = u"卫生优胜"_s,
                      .direction = u"加分"_s,
                      .points = points,
                      .archive_id = {},
                      .source = {},
                      .location = {},
                      .note = {}};
}

// A page over a store with records of 第1周 (one) and 第2周 (two) in September 2026.
struct Fixture {
    FakeOwner owner;
    std::unique_ptr<ScorePage> page;

    Fixture()
    {
        const QDateTime now(QDate(2026, 9, 10), QTime(9, 0));
        {
            ScoreStore store(QDir(owner.home.path()).filePath(SCORE_FILE_NAME.toString()), [now] { return now; });
            store.add(scored(u"2026-09-01"_s, u"第1周"_s, u"Z2101"_s, 1));
            store.add(scored(u"2026-09-08"_s, u"第2周"_s, u"Z2101"_s, 2));
            store.add(scored(u"2026-09-09"_s, u"第2周"_s, u"J2401"_s, 3));
        }
        page = std::make_unique<ScorePage>(owner, ScorePage::ClassCodes{}, [now] { return now; });
        owner.notices.clear();
    }

    QString target(const QString& name) const { return QDir(owner.home.path()).filePath(name); }
    QList<FakeUi::Call> dialogs() const { return owner.fake_ui.of(u"save_file_name"_s); }
};

QString first_class(const QString& path)
{
    const xlsx::Workbook book(path);
    xlsx::SheetReader rows = book.read_sheet(0);
    xlsx::Row row;
    while (rows.next(row))
        if (row.index == 4) return row.find(4) ? row.find(4)->text : QString();
    return {};
}

}  // namespace

class TestScoreExportPage final : public QObject {
    Q_OBJECT

private slots:
    void weekly()
    {
        Fixture f;
        f.page->filter_week->setCurrentIndex(0);
        export_week(*f.page, kTemplate);
        QCOMPARE(f.owner.notices.size(), size_t(1));
        QCOMPARE(f.owner.notices.back().title, u"请选择周次"_s);
        QCOMPARE(f.owner.notices.back().message, u"导出前请在“查看”中选择一个周次。"_s);
        QVERIFY(f.owner.notices.back().error);
        QVERIFY(f.dialogs().isEmpty());

        // Cancelled: nothing written, nothing shown.
        f.owner.notices.clear();
        f.page->filter_week->setCurrentText(u"第2周"_s);
        export_week(*f.page, kTemplate);
        QCOMPARE(f.dialogs().size(), 1);
        const FakeUi::Call dialog = f.dialogs().back();
        QCOMPARE(dialog.parent, f.owner.window_widget());
        QCOMPARE(dialog.title, u"导出周汇总"_s);
        QCOMPARE(dialog.content, QDir::toNativeSeparators(summary_folder() + u"/三项竞赛第2周汇总表.xlsx"_s));
        QCOMPARE(dialog.filter, u"Excel 工作簿 (*.xlsx)"_s);
        QVERIFY(f.owner.notices.empty());

        // Written with the groups of the settings, read at the export.
        json::Object groups;
        groups.insert(u"大学组"_s, json::Array{json::Value(u"j2401"_s)});
        f.owner.settings().data.insert(u"competition_groups"_s, groups);
        const QString path = f.target(u"周.xlsx"_s);
        f.owner.fake_ui.file_name_answers.enqueue(path);
        export_week(*f.page, kTemplate);
        QCOMPARE(f.owner.notices.back().title, u"导出完成"_s);
        QCOMPARE(f.owner.notices.back().message, path);
        QVERIFY(!f.owner.notices.back().error);
        QCOMPARE(first_class(path), u"J2401"_s);
    }

    void monthly_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("excluded");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");  // "%1" stands for the chosen path
        QTest::newRow("none excluded") << u"2026-09"_s << QString() << true << u"月汇总导出完成"_s
                                       << u"计入 3 笔；不计入周次：无。\n%1"_s;
        QTest::newRow("trimmed month, every week excluded")
            << u" 2026-09 "_s << u"第2周，, 第1周 ,第2周，"_s << true << u"导出失败"_s
            << u"排除所选周次后，本月没有可计入总成绩的记录"_s;
        QTest::newRow("repeated and blank labels") << u"2026-09"_s << u"，第2周,,第2周 ，"_s << true
                                                   << u"月汇总导出完成"_s << u"计入 1 笔；不计入周次：第2周。\n%1"_s;
        QTest::newRow("one label excluded")
            << u"2026-09"_s << u"第2周"_s << true << u"月汇总导出完成"_s << u"计入 1 笔；不计入周次：第2周。\n%1"_s;
        QTest::newRow("code-point order, enumeration comma is no separator")
            << u"2026-09"_s << u"第2周、第1周,第10周"_s << true << u"月汇总导出完成"_s
            << u"计入 3 笔；不计入周次：第10周、第2周、第1周。\n%1"_s;
        QTest::newRow("month without records")
            << u"2026-10"_s << QString() << true << u"导出失败"_s << u"排除所选周次后，本月没有可计入总成绩的记录"_s;
        QTest::newRow("empty month") << QString() << QString() << false << u"月份无效"_s
                                     << u"月份格式应为 YYYY-MM，例如 2026-09"_s;
        QTest::newRow("impossible month")
            << u"2026-13"_s << QString() << false << u"月份无效"_s << u"请输入有效月份，例如 2026-09"_s;
    }
    void monthly()
    {
        QFETCH(QString, month);
        QFETCH(QString, excluded);
        QFETCH(bool, dialog);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Fixture f;
        f.page->export_month->setText(month);
        f.page->excluded_weeks->setText(excluded);
        const QString path = f.target(u"月.xlsx"_s);
        f.owner.fake_ui.file_name_answers.enqueue(path);
        export_month_summary(*f.page, kTemplate);
        QCOMPARE(f.dialogs().size(), dialog ? 1 : 0);
        if (dialog) {
            QCOMPARE(f.dialogs().back().title, u"导出月汇总"_s);
            QCOMPARE(f.dialogs().back().content, QDir::toNativeSeparators(summary_folder() + u"/三项竞赛"_s +
                                                                          month.trimmed() + u"月汇总表.xlsx"_s));
        }
        QCOMPARE(f.owner.notices.size(), size_t(1));
        QCOMPARE(f.owner.notices.back().title, title);
        QCOMPARE(f.owner.notices.back().message, message.contains(u"%1"_s) ? message.arg(path) : message);
        const bool written = title == u"月汇总导出完成";
        QCOMPARE(f.owner.notices.back().error, !written);
        QCOMPARE(QFileInfo::exists(path), written);
    }

    void monthly_cancelled()
    {
        Fixture f;
        f.page->export_month->setText(u"2026-09"_s);
        export_month_summary(*f.page, kTemplate);
        QCOMPARE(f.dialogs().size(), 1);
        QVERIFY(f.owner.notices.empty());
    }

    // The buttons run the commands with the installed template, which the test program does not have beside it:
    // the refusal is shown and nothing is written.
    void buttons_without_template()
    {
        Fixture f;
        f.page->filter_week->setCurrentText(u"第2周"_s);
        f.page->export_month->setText(u"2026-09"_s);
        f.page->excluded_weeks->clear();
        const QString path = f.target(u"x.xlsx"_s);
        f.owner.fake_ui.file_name_answers.enqueue(path);
        f.owner.fake_ui.file_name_answers.enqueue(path);
        f.page->export_week_button->click();
        f.page->export_month_button->click();
        QCOMPARE(f.owner.notices.size(), size_t(2));
        for (const Notice& n : f.owner.notices) {
            QCOMPARE(n.title, u"导出失败"_s);
            QCOMPARE(n.message, u"缺少三项竞赛汇总样式母版，请重新安装或构建Tamsel"_s);
        }
        QVERIFY(!QFileInfo::exists(path));
    }
};

QTEST_MAIN(TestScoreExportPage)
#include "test_score_export_page.moc"
