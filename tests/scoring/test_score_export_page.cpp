// The score page's export commands with a fake owner and scripted save dialogs: the checks before the dialog,
// proposed names, cancelled dialogs, the groups taken from the settings, and the message bars.

#include "fake_owner.h"

#include "../support/fs_shim.h"
#include "../support/read_file.h"
#include "../support/size_limit.h"
#include "../support/unsynced.h"
#include "core/error.h"
#include "core/files.h"
#include "forms/ui_port.h"
#include "scoring/score_page.h"
#include "scoring/score_page_export.h"
#include "scoring/score_store.h"
#include "xlsx/package.h"
#include "xlsx/workbook.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <memory>
#include <vector>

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

// What the folder holds besides `keep`: a temporary left behind shows here.
QStringList others(const QString& folder, const QString& keep)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(keep);
    return names;
}

QString title_of(const QString& path)
{
    const xlsx::Workbook book(path);
    xlsx::SheetReader rows = book.read_sheet(0);
    xlsx::Row row;
    return rows.next(row) && row.find(4) ? row.find(4)->text : QString();
}

QString first_class(const QString& path)
{
    const xlsx::Workbook book(path);
    xlsx::SheetReader rows = book.read_sheet(0);
    xlsx::Row row;
    while (rows.next(row))
        if (row.index == 4) return row.find(4) ? row.find(4)->text : QString();
    return {};
}

int row_count(const QString& path)
{
    const xlsx::Workbook book(path);
    xlsx::SheetReader rows = book.read_sheet(0);
    xlsx::Row row;
    int n = 0;
    while (rows.next(row)) ++n;
    return n;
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
        QCOMPARE(dialog.content, QDir::toNativeSeparators(desktop_folder() + u"/三项竞赛第2周汇总表.xlsx"_s));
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
            QCOMPARE(f.dialogs().back().content, QDir::toNativeSeparators(desktop_folder() + u"/三项竞赛"_s +
                                                                          month.trimmed() + u"月汇总表.xlsx"_s));
        }
        QCOMPARE(f.owner.notices.size(), size_t(1));
        QCOMPARE(f.owner.notices.back().title, title);
        QCOMPARE(f.owner.notices.back().message, message.contains(u"%1"_s) ? message.arg(path) : message);
        const bool written = title == u"月汇总导出完成";
        QCOMPARE(f.owner.notices.back().error, !written);
        QCOMPARE(QFileInfo::exists(path), written);
    }

    // The proposed file name holds the week label with each character a file name cannot hold made "_", cut at a
    // character where the name would pass the 255 bytes a file name holds; the dialog adds "xlsx" to a name typed
    // without suffix; the workbook, saved under the proposed name, keeps the label whole in its title.
    void week_label_file_names_data()
    {
        QTest::addColumn<QString>("week");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << u"第5周"_s << u"三项竞赛第5周汇总表.xlsx"_s;
        QTest::newRow("slash") << u"第2/3周"_s << u"三项竞赛第2_3周汇总表.xlsx"_s;
        QTest::newRow("backslash and colon") << u"第2\\3:周"_s << u"三项竞赛第2_3_周汇总表.xlsx"_s;
        QTest::newRow("wildcards and quotes") << u"第*?\"周"_s << u"三项竞赛第___周汇总表.xlsx"_s;
        QTest::newRow("brackets and bar") << u"<第2|3周>"_s << u"三项竞赛_第2_3周_汇总表.xlsx"_s;
        QTest::newRow("control characters") << u"第2\t3\x01周"_s << u"三项竞赛第2_3_周汇总表.xlsx"_s;
        QTest::newRow("dots and spaces stay") << u"第 2.3 周"_s << u"三项竞赛第 2.3 周汇总表.xlsx"_s;
        // 12 + 14 bytes around the label leave 229: 76 characters of three bytes.
        QTest::newRow("longest label kept whole")
            << QString(76, u'周') << u"三项竞赛"_s + QString(76, u'周') + u"汇总表.xlsx"_s;
        QTest::newRow("long label cut") << QString(90, u'周') << u"三项竞赛"_s + QString(76, u'周') + u"汇总表.xlsx"_s;
        // Four-byte characters are cut whole: 3 + 56 × 4 bytes fit, a 57th would not.
        QString wide = u"第"_s;
        QString kept = u"第"_s;
        for (int i = 0; i < 70; ++i) {
            wide += u"\U00020000"_s;
            if (i < 56) kept += u"\U00020000"_s;
        }
        QTest::newRow("long label of four-byte characters") << wide << u"三项竞赛"_s + kept + u"汇总表.xlsx"_s;
    }
    void week_label_file_names()
    {
        QFETCH(QString, week);
        QFETCH(QString, file);
        Fixture f;
        f.page->store.add(scored(u"2026-09-15"_s, week, u"Z2101"_s, 1));
        f.page->refresh_weeks(week);
        QCOMPARE(f.page->filter_week->currentText(), week);
        QVERIFY(file.toUtf8().size() <= 255);
        const QString path = f.target(file);
        f.owner.fake_ui.file_name_answers.enqueue(path);
        export_week(*f.page, kTemplate);
        QCOMPARE(f.dialogs().size(), 1);
        QCOMPARE(f.dialogs().back().content, QDir::toNativeSeparators(desktop_folder() + u'/' + file));
        QCOMPARE(f.dialogs().back().default_suffix, u"xlsx"_s);
        QCOMPARE(f.owner.notices.back().title, u"导出完成"_s);
        QCOMPARE(title_of(path), u"Veskard三项竞赛"_s + week + u"汇总表（9.15）"_s);
    }

    // A name without a suffix of its own gets ".xlsx" after its closing dots (Windows drops a closing dot, and the
    // file would have no type); a workbook of that name already there is replaced only when the user agrees.
    void summary_file_names_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("existing");  // a workbook of the written name is there, and the user declines
        for (const QString& command : {u"week"_s, u"month"_s}) {
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::addRow("%s, %s", qPrintable(command), name);
            };
            row("closing dot") << command << u"结果."_s << u"结果.xlsx"_s << false;
            row("closing dots") << command << u"结果..."_s << u"结果.xlsx"_s << false;
            row("no suffix") << command << u"结果"_s << u"结果.xlsx"_s << false;
            row("xlsx") << command << u"结果.xlsx"_s << u"结果.xlsx"_s << false;
            row("other suffix kept") << command << u"结果.bak"_s << u"结果.bak"_s << false;
            row("closing dot over a workbook, declined") << command << u"结果."_s << u"结果.xlsx"_s << true;
        }
    }
    void summary_file_names()
    {
        QFETCH(QString, command);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(bool, existing);
        Fixture f;
        const QString path = f.target(written);
        if (existing) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("the user's own workbook") > 0);
        }
        f.owner.fake_ui.file_name_answers.enqueue(f.target(chosen));
        f.owner.fake_ui.confirm_answers.enqueue(false);
        if (command == u"week") {
            f.page->filter_week->setCurrentText(u"第2周"_s);
            export_week(*f.page, kTemplate);
        } else {
            f.page->export_month->setText(u"2026-09"_s);
            f.page->excluded_weeks->clear();
            export_month_summary(*f.page, kTemplate);
        }
        QCOMPARE(f.owner.fake_ui.of(u"confirm"_s).size(), existing ? 1 : 0);
        if (existing) {
            QCOMPARE(f.owner.fake_ui.of(u"confirm"_s)[0].content, written + u" 已存在。\n要替换它吗？"_s);
            QVERIFY(f.owner.notices.empty());
            QCOMPARE(test::read_file(path), QByteArray("the user's own workbook"));
            return;
        }
        QCOMPARE(f.owner.notices.size(), size_t(1));
        QVERIFY2(!f.owner.notices.back().error, qPrintable(f.owner.notices.back().message));
        QVERIFY(f.owner.notices.back().message.endsWith(path));
        QVERIFY(!title_of(path).isEmpty());
        QVERIFY(chosen == written || !QFileInfo::exists(f.target(chosen)));
    }

#ifdef Q_OS_UNIX
    // A write that fails part-way over an existing summary: the limit below the finished workbook fails the
    // workbook's own write; the limit above it but below its largest part fails only the library's temporary
    // parts, which the library does not report. Either way the old file keeps its bytes, no temporary is left,
    // the error is the system's for a full disk naming the chosen file and "导出完成" is never shown.
    void failing_write_keeps_the_old_summary_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("phase");
        for (const QString& command : {u"week"_s, u"month"_s}) {
            for (const QString& phase : {u"workbook"_s, u"library part"_s, u"tiny"_s, u"ten sizes"_s})
                QTest::addRow("%s, %s", qPrintable(command), qPrintable(phase)) << command << phase;
        }
    }
    void failing_write_keeps_the_old_summary()
    {
        QFETCH(QString, command);
        QFETCH(QString, phase);
        Fixture f;
        // Many classes, so the sheet part is far larger than the compressed workbook.
        json::Object groups;
        json::Array classes;
        for (int i = 1; i <= 60; ++i)
            classes.push_back(json::Value(u"Z21"_s + QString::number(i).rightJustified(2, u'0')));
        for (const QString& g : {u"甲"_s, u"乙"_s, u"丙"_s, u"丁"_s}) groups.insert(g, classes);
        f.owner.settings().data.insert(u"competition_groups"_s, groups);
        f.page->filter_week->setCurrentText(u"第2周"_s);
        f.page->export_month->setText(u"2026-09"_s);
        f.page->excluded_weeks->clear();
        const auto run = [&] {
            if (command == u"week")
                export_week(*f.page, kTemplate);
            else
                export_month_summary(*f.page, kTemplate);
        };

        // The sizes of a good export: the workbook, and its largest part as the library writes it.
        const QString probe = f.target(u"probe.xlsx"_s);
        f.owner.fake_ui.file_name_answers.enqueue(probe);
        run();
        QVERIFY2(!f.owner.notices.back().error, qPrintable(f.owner.notices.back().message));
        const qint64 whole = QFileInfo(probe).size();
        qint64 sheet_part = 0;
        {
            const auto archive = xlsx::detail::Archive::open_file(probe);
            xlsx::detail::PartStream part(archive, u"xl/worksheets/sheet1.xml"_s, 1 << 26);
            char buffer[65536];
            for (qint64 n; (n = part.read(buffer, sizeof buffer)) > 0;) sheet_part += n;
        }
        QVERIFY(QFile::remove(probe));
        // Every limit below the sheet part makes some write fail.
        std::vector<qint64> limits;
        if (phase == u"workbook") limits = {whole / 2};
        if (phase == u"library part") limits = {whole + 512};
        if (phase == u"tiny") limits = {1};
        if (phase == u"ten sizes")
            for (int i = 1; i <= 10; ++i) limits.push_back(sheet_part * i / 10 - 1);
        QVERIFY2(sheet_part > whole + 512, "the sheet part must outgrow the workbook");

        QVERIFY(QDir(f.owner.home.path()).mkpath(u"out"_s));
        const QString target = f.target(u"out/汇总.xlsx"_s);
        const QByteArray old = "previous workbook";
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        for (const qint64 limit : limits) {
            f.owner.notices.clear();
            f.owner.fake_ui.file_name_answers.clear();
            f.owner.fake_ui.file_name_answers.enqueue(target);
            const QString shown = test::with_file_size_limit(limit, [&] {
                run();
                QString out;
                for (const Notice& n : f.owner.notices)
                    out += n.title + u'|' + n.message + u'|' + (n.error ? u"error"_s : u"ok"_s) + u'\n';
                return out;
            });
            const QStringList lines = shown.split(u'\n', Qt::SkipEmptyParts);
            QVERIFY2(lines.size() == 1, qPrintable(shown));
            const QStringList parts = lines[0].split(u'|');
            QCOMPARE(parts.size(), 3);
            QVERIFY2(parts[0] == u"导出失败", qPrintable(u"limit "_s + QString::number(limit) + u": "_s + shown));
            QCOMPARE(parts[2], u"error"_s);
            QVERIFY2(parts[1].contains(QDir::toNativeSeparators(target)), qPrintable(parts[1]));
            QVERIFY2(!parts[1].contains(u".tmp"_s), qPrintable(parts[1]));
            // The system's own error for the full disk, also where only the library's parts failed.
            QCOMPARE(parts[1], files::system_error_text(EFBIG) + u": "_s + QDir::toNativeSeparators(target));
            QCOMPARE(test::read_file(target), old);
            QCOMPARE(others(QFileInfo(target).absolutePath(), QFileInfo(target).fileName()), QStringList());
        }
    }
#endif

    // The library can fail its write with no system error code: here its writes into our temporary fail with errno
    // left 0. With room on the disk that is the library's own failure; on a disk too full for the workbook (a
    // file-size limit stands in) the room check gives the system's error for the full disk, naming the chosen file.
    void library_failure_without_a_system_error_data()
    {
        QTest::addColumn<qint64>("limit");  // on file sizes; 0: none
        QTest::newRow("room enough") << qint64(0);
        QTest::newRow("disk full") << qint64(64 << 10);
    }
    void library_failure_without_a_system_error()
    {
#ifndef Q_OS_LINUX
        QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
        QFETCH(qint64, limit);
        Fixture f;
        f.page->filter_week->setCurrentText(u"第2周"_s);
        QVERIFY(QDir(f.owner.home.path()).mkpath(u"out"_s));
        const QString target = f.target(u"out/汇总.xlsx"_s);
        // Our temporary beside the target ends in ".tmp"; the library's own are named "tmp.<random>".
        const QString folder = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
        const QByteArray rule = "write:" + QFile::encodeName(folder) + "/.:0";
        if (!test::set_fs_failures(rule.constData()))
            QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
        const auto clear = qScopeGuard([] { test::set_fs_failures(""); });
        f.owner.fake_ui.file_name_answers.enqueue(target);
        const auto run = [&] {
            export_week(*f.page, kTemplate);
            QString out;
            for (const Notice& n : f.owner.notices) out += n.title + u'|' + n.message;
            return out;
        };
        const QString shown = limit > 0 ? test::with_file_size_limit(limit, run) : run();
        const QString named = QDir::toNativeSeparators(target);
        if (limit > 0) {
            QCOMPARE(shown, u"导出失败|"_s + files::system_error_text(EFBIG) + u": "_s + named);
        } else {
            QVERIFY2(shown.startsWith(u"导出失败|无法写入工作簿："_s + named), qPrintable(shown));
        }
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(others(QFileInfo(target).absolutePath(), QString()), QStringList());
#endif
    }

    // The workbook replaced the old summary but its folder could not be synced: the export is reported done, in an
    // error bar whose text says it may not survive a power cut and names the chosen file; the file is the new,
    // whole workbook and no temporary is left beside it.
    void export_in_place_but_not_confirmed_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::newRow("week") << u"week"_s << u"导出完成"_s;
        QTest::newRow("month") << u"month"_s << u"月汇总导出完成"_s;
    }
    void export_in_place_but_not_confirmed()
    {
#ifndef Q_OS_LINUX
        QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
        QFETCH(QString, command);
        QFETCH(QString, title);
        Fixture f;
        f.page->filter_week->setCurrentText(u"第2周"_s);
        f.page->export_month->setText(u"2026-09"_s);
        f.page->excluded_weeks->clear();
        QVERIFY(QDir(f.owner.home.path()).mkpath(u"out"_s));
        const QString target = f.target(u"out/汇总.xlsx"_s);
        QVERIFY(QFile(target).open(QIODevice::WriteOnly));  // an old, empty summary to replace
        const QString folder = QFileInfo(target).canonicalPath();
        if (!test::fail_folder_sync(folder)) QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
        f.owner.fake_ui.file_name_answers.enqueue(target);
        if (command == u"week")
            export_week(*f.page, kTemplate);
        else
            export_month_summary(*f.page, kTemplate);
        test::set_fs_failures("");
        QCOMPARE(f.owner.notices.size(), size_t(1));
        QCOMPARE(f.owner.notices[0].title, title);
        QVERIFY(f.owner.notices[0].error);
        QCOMPARE(f.owner.notices[0].message, test::not_lasting(target));
        // Whole: our reader opens it and reads its first sheet to the end.
        QVERIFY(title_of(target).startsWith(u"Veskard三项竞赛"_s));
        QVERIFY(row_count(target) > 4);
        QCOMPARE(others(QFileInfo(target).absolutePath(), QFileInfo(target).fileName()), QStringList());
#endif
    }

    // The summary's new folder cannot be made lasting (its parent's sync fails): nothing is saved, the export fails
    // naming that folder, and the folder is gone again, never reported as exported.
    void export_into_a_folder_that_cannot_be_confirmed()
    {
#ifndef Q_OS_LINUX
        QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
        Fixture f;
        f.page->filter_week->setCurrentText(u"第2周"_s);
        const QString target = f.target(u"新/汇总.xlsx"_s);
        if (!test::fail_folder_sync(f.owner.home.path()))
            QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
        f.owner.fake_ui.file_name_answers.enqueue(target);
        export_week(*f.page, kTemplate);
        test::set_fs_failures("");
        QCOMPARE(f.owner.notices.size(), size_t(1));
        QCOMPARE(f.owner.notices[0].title, u"导出失败"_s);
        QVERIFY(f.owner.notices[0].error);
        QCOMPARE(f.owner.notices[0].message,
                 files::system_error_text(EIO) + u": "_s + QDir::toNativeSeparators(QFileInfo(target).absolutePath()));
        QVERIFY(!QFileInfo::exists(QFileInfo(target).absolutePath()));
#endif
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
