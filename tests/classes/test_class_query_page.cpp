// The class query page through its handlers: search and captions, class selection, the settings controls with
// folder choice and rebuild (and the reload of the scoring pages' choices), and the export with its file name.

#include "../support/fake_ui.h"
#include "../support/read_file.h"
#include "../support/size_limit.h"
#include "../support/unreadable_folders.h"
#include "../support/unsynced.h"
#include "class_fixture.h"
#include "classes/class_export.h"
#include "classes/class_query_page.h"
#include "core/files.h"
#include "core/settings.h"
#include "fluent/fluent.h"
#include "xlsx/workbook.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// Drives ClassQueryPage through its handlers instead of clicks. Each case gets a numbered folder
// with its own settings home, index file, parent window and FakeUi, whose queued answers are
// handed to the page's directory, save-file and confirm requests and whose calls list records what
// was asked. make_tree writes a 01_班级信息 with class Z1 (two students and a dormitory-only row) and
// an empty Z2. Most cases store work_root in the settings and call rebuild before acting, then
// read results from the page's tables and labels, from the InfoBars under the window or page, and
// from the written files. The Unix and Linux cases use helpers that cap file size or make folder
// syncs fail.
const QDateTime kNow(QDate(2026, 3, 1), QTime(8, 30, 15));

// Texts of column c from top to bottom; every row must have an item there.
QStringList column(const QTableWidget* table, int c)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) out << table->item(r, c)->text();
    return out;
}

// One entry per bar as title|content|duration|kind; any kind other than error or warning is
// written as success.
QStringList bar_texts(const QWidget* parent)
{
    QStringList out;
    for (const fluent::InfoBar* bar : fluent::InfoBar::bars(parent))
        out << bar->title() + u'|' + bar->content() + u'|' + QString::number(bar->duration()) + u'|' +
                   (bar->kind() == fluent::InfoBarIcon::ERROR     ? u"error"_s
                    : bar->kind() == fluent::InfoBarIcon::WARNING ? u"warning"_s
                                                                  : u"success"_s);
    return out;
}

// Everything in `folder` but `keep`: a temporary left behind shows here.
QStringList others(const QString& folder, const QString& keep)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(keep);
    return names;
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Closes the bars, so a later bar_texts check sees only the bars that come after it.
void close_bars(const QWidget* parent)
{
    for (fluent::InfoBar* bar : fluent::InfoBar::bars(parent)) bar->close();
}

}  // namespace

class TestClassQueryPage final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString work_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<ClassIndex> index_;
    std::unique_ptr<QWidget> window_;
    // Never set on a widget, so cleanup deletes it by hand.
    QVBoxLayout* settings_layout_ = nullptr;
    // Reassigned in init, which clears the queued answers and the recorded calls of the previous
    // case.
    FakeUi ui_;
    ClassQueryPage* page_ = nullptr;

    // Z1 with two students and a dormitory-only row; Z2 without lists.
    void make_tree()
    {
        const QString root = test::make_dir(work_, u"01_班级信息"_s);
        const QString z1 = test::make_dir(root, u"Z1"_s);
        test::make_dir(root, u"Z2"_s);
        test::touch(z1 + u"/00_张老师_A101.txt"_s);
        // Numbers 2 then 1, so a listing ordered by number shows 李华 before 王小明.
        test::write_book(z1 + u"/Z1高一1班_学生名单.xlsx"_s, {{u"班级"_s, u"学号"_s, u"姓名"_s, u"是否住校"_s},
                                                              {u"Z1"_s, 2, u"王小明"_s, u"是"_s},
                                                              {u"Z1"_s, 1, u"李华"_s, u"否"_s}});
        test::write_book(z1 + u"/Z1寝室名单.xlsx"_s,
                         {{u"班级"_s, u"姓名"_s, u"楼栋"_s, u"寝室号"_s}, {u"Z1"_s, u"赵六"_s, u"B"_s, u"205"_s}});
    }

    void make_page()
    {
        // The settings controls go into a layout of their own, as the settings page would host
        // them.
        page_ = new ClassQueryPage(*index_, *settings_, ui_, window_.get(), [] { return kNow; });
        settings_layout_ = new QVBoxLayout();
        page_->add_settings_controls(settings_layout_);
    }

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        static int n = 0;
        const QString base = test::make_dir(dir_.path(), QString::number(++n));
        work_ = test::make_dir(base, u"work"_s);
        // Settings and index both live under base/home, so each case starts with no stored
        // work_root and an empty index.
        settings_ = std::make_unique<Settings>(base + u"/home"_s);
        index_ = std::make_unique<ClassIndex>(base + u"/home/班级信息索引.sqlite3"_s, [] { return kNow; });
        window_ = std::make_unique<QWidget>();
        ui_ = FakeUi();
        make_tree();
        make_page();
    }

    void cleanup()
    {
        // The window goes first, then the parentless layout is deleted and its pointer cleared.
        window_.reset();
        delete settings_layout_;
        settings_layout_ = nullptr;
    }

    void starts_empty_without_a_folder()
    {
        QCOMPARE(page_->objectName(), u"classQuery"_s);
        QCOMPARE(page_->class_table->rowCount(), 0);
        QCOMPARE(page_->class_count->text(), u"找到 0 个班级"_s);
        QCOMPARE(page_->student_count->text(), u"选择一个班级查看学生与寝室信息。"_s);
        QVERIFY(!page_->export_button->isEnabled());
        QCOMPARE(page_->source_label->text(), u"尚未选择班级信息目录。可选择“01_班级信息”或包含它的工作资料文件夹。"_s);
        QVERIFY(!page_->rebuild_button->isEnabled());
        // With no folder stored, rebuild writes no meta and export asks nothing: FakeUi records no
        // call.
        page_->rebuild();
        QVERIFY(index_->meta().empty());
        page_->export_result();
        QVERIFY(ui_.calls.isEmpty());
    }

    void choosing_a_folder_stores_it_and_rebuilds()
    {
        std::vector<QString> reloads;
        page_->refresh_score_choices = [&] { reloads.push_back(u"score"_s); };
        page_->refresh_group_choices = [&] { reloads.push_back(u"groups"_s); };

        page_->select_root();  // cancelled
        // With no answer queued the request counts as cancelled, yet it is recorded once with its
        // parent and title.
        QCOMPARE(ui_.of(u"existing_directory"_s).size(), 1);
        QCOMPARE(ui_.calls[0].parent, window_.get());
        QCOMPARE(ui_.calls[0].title, u"选择班级信息目录"_s);

        ui_.directory_answers.enqueue(dir_.path());  // holds no "01_班级信息"
        page_->select_root();
        // A refused folder shows an error bar for 6000 ms and stores nothing.
        QCOMPARE(bar_texts(window_.get()), QStringList{u"无法使用该目录|所选目录中没有找到“01_班级信息”|6000|error"_s});
        QCOMPARE(settings_->data.value(u"work_root").to_string(), QString());
        close_bars(window_.get());

        ui_.directory_answers.enqueue(work_);
        page_->select_root();
        QCOMPARE(ui_.calls.last().content, QString());
        QCOMPARE(settings_->data.value(u"work_root").to_string(), work_);
        // A new Settings read from the same home sees the value, so it was saved to disk.
        QCOMPARE(Settings(settings_->home).data.value(u"work_root").to_string(), work_);
        // 2 classes, 2 students (王小明 and 李华) and 1 dormitory row (赵六).
        QCOMPARE(bar_texts(window_.get()),
                 QStringList{u"索引已更新|已读取 2 个班级、2 名学生、1 条寝室名单。|5000|success"_s});
        // Both reload callbacks run after the rebuild, score choices before group choices.
        QCOMPARE(reloads, (std::vector<QString>{u"score"_s, u"groups"_s}));
        QCOMPARE(page_->source_label->text(),
                 u"班级信息目录："_s + QDir::toNativeSeparators(QDir(work_ + u"/01_班级信息"_s).canonicalPath()) +
                     u"\n索引时间：2026-03-01T08:30:15"_s);
        QVERIFY(page_->rebuild_button->isEnabled());
        QCOMPARE(page_->rebuild_button->text(), u"更新查询索引"_s);
        QCOMPARE(column(page_->class_table, 0), (QStringList{u"Z1"_s, u"Z2"_s}));
        QCOMPARE(column(page_->class_table, 1), (QStringList{u"Z1高一1班"_s, u"Z2"_s}));
        // Z2 shows its code as its name and an empty teacher.
        QCOMPARE(column(page_->class_table, 2), (QStringList{u"张老师"_s, QString()}));
        // The first column's UserRole data carries the class code.
        QCOMPARE(page_->class_table->item(1, 0)->data(Qt::UserRole).toString(), u"Z2"_s);
        QVERIFY(page_->export_button->isEnabled());

        // The next dialog starts at the stored folder.
        page_->select_root();
        // content holds the start folder sent with the directory request.
        QCOMPARE(ui_.calls.last().content, work_);
    }

    void search_selection_and_captions()
    {
        settings_->data.insert(u"work_root"_s, work_);
        page_->rebuild();

        page_->query->setText(u"赵"_s);
        // Typing only starts a 180 ms single-shot timer; the test calls refresh directly instead
        // of waiting for it.
        QVERIFY(page_->timer->isActive());
        QCOMPARE(page_->timer->interval(), 180);
        QVERIFY(page_->timer->isSingleShot());
        QCOMPARE(page_->class_table->rowCount(), 2);  // not searched until the timer fires
        page_->refresh();
        // 赵 matches only Z1, through its dormitory-only 赵六, and with no class selected the student
        // table shows the search hits.
        QCOMPARE(column(page_->class_table, 0), QStringList{u"Z1"_s});
        QCOMPARE(page_->class_count->text(), u"找到 1 个班级"_s);
        QCOMPARE(column(page_->student_table, 1), QStringList{u"赵六"_s});
        // The dormitory-only row reads 是 in column 4.
        QCOMPARE(column(page_->student_table, 4), QStringList{u"是"_s});
        QCOMPARE(column(page_->student_table, 7), QStringList{u"仅见于寝室名单"_s});
        QCOMPARE(page_->student_count->text(), u"显示 1 名学生"_s);

        // A selected class shows all its rows, whatever the search text; the class side stays.
        page_->class_table->selectRow(0);
        // Ordered by number 1, 2, then the unnumbered 赵六.
        QCOMPARE(column(page_->student_table, 1), (QStringList{u"李华"_s, u"王小明"_s, u"赵六"_s}));
        QCOMPARE(page_->student_count->text(), u"显示 3 名学生"_s);
        QCOMPARE(page_->class_count->text(), u"找到 1 个班级"_s);
        // student_records holds the same three rows the table shows.
        QCOMPARE(page_->student_records.size(), size_t(3));

        page_->query->setText(u"不存在"_s);
        page_->refresh();
        QCOMPARE(page_->class_count->text(), u"找到 0 个班级"_s);
        QCOMPARE(page_->student_table->rowCount(), 0);
        QCOMPARE(page_->student_count->text(), u"没有匹配的学生或寝室信息。"_s);
        // With nothing found, export is disabled.
        QVERIFY(!page_->export_button->isEnabled());

        page_->query->setText(u"\u3000 \u3000"_s);
        page_->refresh();
        // A blank-only query brings back both classes; no class is selected, so no students are
        // shown and export is enabled again.
        QCOMPARE(page_->class_table->rowCount(), 2);
        QCOMPARE(page_->student_table->rowCount(), 0);
        QCOMPARE(page_->student_count->text(), u"选择一个班级查看学生与寝室信息。"_s);
        QVERIFY(page_->export_button->isEnabled());

        // A class without rows, selected while the box is empty, does not keep an earlier count.
        page_->class_table->selectRow(0);
        page_->class_table->selectRow(1);
        QCOMPARE(page_->student_table->rowCount(), 0);
        // Z2 has no rows, so the caption must not keep the 显示 count from Z1's selection.
        QVERIFY(!page_->student_count->text().contains(u"显示"_s));
    }

    void unusable_folder_and_failed_rebuild()
    {
        const QString gone = dir_.filePath(u"gone"_s);
        settings_->data.insert(u"work_root"_s, gone);
        // A stored folder that no longer exists: the label asks for a new choice, but rebuild
        // stays enabled.
        page_->refresh_source();
        QCOMPARE(page_->source_label->text(), u"原班级信息目录已不可用："_s + gone + u"\n请重新选择目录。"_s);
        QVERIFY(page_->rebuild_button->isEnabled());
        page_->rebuild();
        // The rebuild failure shows its error for 7000 ms, and the button comes back enabled with
        // its usual text.
        QCOMPARE(bar_texts(window_.get()), QStringList{u"索引更新失败|所选目录中没有找到“01_班级信息”|7000|error"_s});
        QVERIFY(page_->rebuild_button->isEnabled());
        QCOMPARE(page_->rebuild_button->text(), u"更新查询索引"_s);
        // No meta was written, since the index never had a successful rebuild.
        QVERIFY(index_->meta().empty());
    }

    // Whatever keeps the stored folder from being read, the page is built and calls the folder unavailable.
    void unreadable_stored_folder_data()
    {
        QTest::addColumn<QString>("kind");
        // The kinds come from the unreadable_folders helper; each becomes one data row.
        for (const QString& kind : test::unreadable_folder_kinds()) QTest::newRow(qPrintable(kind)) << kind;
    }

    void unreadable_stored_folder()
    {
        QFETCH(QString, kind);
        // Running as root ignores permission bits, so that kind cannot be checked.
        if (kind == u"no permission"_s && test::permissions_ignored())
            QSKIP("running as root: permission bits do not keep this process out");
        const QString stored = test::make_unreadable_folder(dir_.path(), kind);
        QVERIFY(!stored.isEmpty());
        settings_->data.insert(u"work_root"_s, stored);

        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        ClassQueryPage* page = nullptr;
        // Building the page must not throw; on a throw the folder is unlocked first, so the
        // temporary tree can still be removed.
        try {
            page = new ClassQueryPage(*index_, *settings_, ui_, window_.get(), [] { return kNow; });
            page->add_settings_controls(layout);
        } catch (const std::exception& e) {
            test::unlock_folder(stored);
            QFAIL(e.what());
        }
        QCOMPARE(page->source_label->text(), u"原班级信息目录已不可用："_s + stored + u"\n请重新选择目录。"_s);
        QVERIFY(page->rebuild_button->isEnabled());
        page->refresh_source();
        QCOMPARE(page->source_label->text(), u"原班级信息目录已不可用："_s + stored + u"\n请重新选择目录。"_s);
        // Reading the unusable folder puts up no bar, only the label text.
        QVERIFY(fluent::InfoBar::bars(window_.get()).isEmpty());
        // Restores access, so QTemporaryDir can delete the folder.
        test::unlock_folder(stored);
    }

    void damaged_workbook_ends_the_rebuild_with_its_error()
    {
        settings_->data.insert(u"work_root"_s, work_);
        page_->rebuild();
        close_bars(window_.get());
        const QString indexed = index_->meta().value(u"indexed_at"_s);
        // A file that is not a workbook now sits in Z2 as its student list.
        test::touch(work_ + u"/01_班级信息/Z2/Z2_学生名单.xlsx"_s, "not a workbook");
        page_->rebuild();
        const QList<fluent::InfoBar*> bars = fluent::InfoBar::bars(window_.get());
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars[0]->title(), u"索引更新失败"_s);
        // The content starts with the workbook-read message.
        QVERIFY(bars[0]->content().startsWith(u"无法读取工作簿："_s));
        QVERIFY(page_->rebuild_button->isEnabled());
        QCOMPARE(page_->rebuild_button->text(), u"更新查询索引"_s);
        // indexed_at is unchanged and the table still shows the two earlier classes: the failed
        // rebuild kept the old index.
        QCOMPARE(index_->meta().value(u"indexed_at"_s), indexed);
        QCOMPARE(page_->class_table->rowCount(), 2);
    }

    void export_names_and_results_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no suffix") << u"结果"_s << u"结果.xlsx"_s;
        // A different suffix is replaced, not appended to.
        QTest::newRow("other suffix") << u"结果.csv"_s << u"结果.xlsx"_s;
        // The .xlsx suffix is recognised in any case, so .XLSX is kept.
        QTest::newRow("upper-case xlsx") << u"结果.XLSX"_s << u"结果.XLSX"_s;
        // Only the file part's suffix counts; the dot in the folder name a.b is not one.
        QTest::newRow("dot in a folder name") << u"a.b/结果"_s << u"a.b/结果.xlsx"_s;
        QTest::newRow("closing dot") << u"结果."_s << u"结果.xlsx"_s;
        // All trailing dots go before .xlsx is added.
        QTest::newRow("closing dots") << u"结果.."_s << u"结果.xlsx"_s;
    }

    void export_names_and_results()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        settings_->data.insert(u"work_root"_s, work_);
        page_->rebuild();
        close_bars(window_.get());
        // The a.b folder must exist for the nested-name row.
        QDir(dir_.path()).mkpath(u"a.b"_s);

        page_->export_result();  // cancelled
        QCOMPARE(ui_.of(u"save_file_name"_s).size(), 1);
        const FakeUi::Call call = ui_.of(u"save_file_name"_s).front();
        QCOMPARE(call.parent, page_);
        QCOMPARE(call.title, u"导出当前查询结果"_s);
        // The default name is the home folder plus 班级信息查询_ and kNow's date, 20260301, in native
        // separators.
        QCOMPARE(call.content, QDir::toNativeSeparators(QDir::homePath() + u"/班级信息查询_20260301.xlsx"_s));
        QCOMPARE(call.filter, u"Excel 工作簿 (*.xlsx)"_s);
        // A cancelled export shows no bar.
        QVERIFY(fluent::InfoBar::bars(page_).isEmpty());

        ui_.file_name_answers.enqueue(dir_.filePath(chosen));
        page_->export_result();
        const QString path = dir_.filePath(written);
        QCOMPARE(bar_texts(page_),
                 QStringList{u"导出完成|已保存到 "_s + QDir::toNativeSeparators(path) + u"|5000|success"_s});
        xlsx::Workbook book(path);
        auto rows = book.read_sheet(0);
        xlsx::Row row;
        int n = 0;
        while (rows.next(row)) ++n;
        QCOMPARE(n, 3);
        // Removed because dir_ is shared by every case and row; a leftover 结果.xlsx would meet the
        // next row as an existing file.
        QFile::remove(path);
    }

    // A typed other suffix is changed to ".xlsx": the dialog asked about the typed name only, so an existing
    // workbook of the written name is replaced only after the same question, answered yes.
    void export_asks_before_replacing_another_name_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("written");
        QTest::newRow("csv over xlsx, declined") << u"结果.csv"_s << true << false << true << false;
        // Agreeing lets the written name replace the existing workbook.
        QTest::newRow("csv over xlsx, agreed") << u"结果.csv"_s << true << true << true << true;
        QTest::newRow("no suffix over xlsx, declined") << u"结果"_s << true << false << true << false;
        QTest::newRow("csv, nothing there") << u"结果.csv"_s << false << false << false << true;
        // With .xlsx typed, the save dialog already covered replacing, so no second question
        // comes.
        QTest::newRow("xlsx chosen: the dialog asked") << u"结果.xlsx"_s << true << false << false << true;
    }
    void export_asks_before_replacing_another_name()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, existing);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, written);
        settings_->data.insert(u"work_root"_s, work_);
        page_->rebuild();
        close_bars(window_.get());
        const QString target = dir_.filePath(u"结果.xlsx"_s);
        const QByteArray old = "the user's own workbook";
        // Clears anything left by earlier rows before the old workbook is placed.
        QFile::remove(target);
        if (existing) put(target, old);

        ui_.file_name_answers.enqueue(dir_.filePath(chosen));
        // Queued in every row; when no question is asked, the answer goes unused.
        ui_.confirm_answers.enqueue(answer);
        page_->export_result();
        // The save request carries xlsx as its default suffix.
        QCOMPARE(ui_.of(u"save_file_name"_s).back().default_suffix, u"xlsx"_s);
        const QList<FakeUi::Call> questions = ui_.of(u"confirm"_s);
        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(questions[0].parent, page_);
            QCOMPARE(questions[0].title, u"确认另存为"_s);
            QCOMPARE(questions[0].content, u"结果.xlsx 已存在。\n要替换它吗？"_s);
            QCOMPARE(questions[0].yes_text, u"替换"_s);
        }
        if (written) {
            QCOMPARE(bar_texts(page_),
                     QStringList{u"导出完成|已保存到 "_s + QDir::toNativeSeparators(target) + u"|5000|success"_s});
            // The written workbook has two sheets.
            QCOMPARE(xlsx::Workbook(target).sheets().size(), size_t(2));
        } else {
            QVERIFY(fluent::InfoBar::bars(page_).isEmpty());
            // Declined: no bar, and the old bytes are untouched.
            QCOMPARE(test::read_file(target), old);
        }
        // The typed name itself is never created, unless it already was the xlsx name.
        QVERIFY(!QFileInfo::exists(dir_.filePath(chosen)) || chosen == u"结果.xlsx");
        QFile::remove(target);
    }

#ifdef Q_OS_UNIX
    // A write that fails part-way over an existing workbook: below the finished workbook's size the workbook's own
    // write fails; above it, only the library's temporary parts fail (the library keeps quiet about them). The old
    // file keeps its bytes, no temporary is left, the error is the system's for a full disk naming the chosen file,
    // "导出完成" never shows.
    void export_failing_write_keeps_the_old_file_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("workbook") << u"workbook"_s;
        QTest::newRow("library part") << u"library part"_s;
        QTest::newRow("nothing fits") << u"tiny"_s;
    }
    void export_failing_write_keeps_the_old_file()
    {
        QFETCH(QString, phase);
        settings_->data.insert(u"work_root"_s, work_);
        page_->rebuild();
        close_bars(window_.get());
        // The shown rows, many of them: the student sheet's part outgrows the compressed workbook by far.
        for (int i = 0; i < 500; ++i) {
            StudentRecord s;
            s.class_code = u"Z1"_s;
            s.name = u"学生"_s + QString::number(i);
            s.student_no = QString::number(20260000 + i);
            s.room = QString::number(100 + i % 50);
            page_->student_records.push_back(s);
        }
        const QString folder = test::make_dir(dir_.path(), u"out-"_s + phase);
        const QString probe = folder + u"/probe.xlsx"_s;
        // A probe export into the same folder measures the finished workbook's size, which sets
        // the three limits.
        export_class_query(probe, page_->class_records, page_->student_records);
        const qint64 whole = QFileInfo(probe).size();
        QVERIFY(QFile::remove(probe));
        // Half the size makes the workbook's own write fail. The size plus 512 lets the workbook
        // fit but not the larger parts. One byte lets nothing fit. For a 40000-byte probe the
        // limits are 20000, 40512 and 1.
        const qint64 limit = phase == u"workbook" ? whole / 2 : phase == u"library part" ? whole + 512 : 1;

        const QString target = folder + u"/结果.xlsx"_s;
        const QByteArray old = "previous export";
        put(target, old);
        ui_.file_name_answers.enqueue(target);
        // Runs the export under the size cap and returns the bars' text joined by newlines.
        const QString shown = test::with_file_size_limit(limit, [&] {
            page_->export_result();
            return bar_texts(page_).join(u'\n');
        });
        const QStringList parts = shown.split(u'|');
        // Exactly four fields means exactly one bar, since a second bar would add more.
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0], u"导出失败"_s);
        QCOMPARE(parts[3], u"error"_s);
        QVERIFY2(parts[1].contains(QDir::toNativeSeparators(target)), qPrintable(parts[1]));
        QVERIFY2(!parts[1].contains(u".tmp"_s), qPrintable(parts[1]));
        // The system's own error for the full disk, also where only the library's parts failed.
        QCOMPARE(parts[1], files::system_error_text(EFBIG) + u": "_s + QDir::toNativeSeparators(target));
        QCOMPARE(test::read_file(target), old);
        // Only the kept file is left in the folder, with no temporary beside it.
        QCOMPARE(others(folder, u"结果.xlsx"_s), QStringList());
    }
#endif

#ifdef Q_OS_LINUX
    // The workbook replaced the old one but its folder could not be synced: the export is done, with a warning bar
    // naming the chosen file; the file is the new, whole workbook and no temporary is left.
    void export_in_place_but_not_confirmed()
    {
        settings_->data.insert(u"work_root"_s, work_);
        page_->rebuild();
        close_bars(window_.get());
        const QString folder = test::make_dir(dir_.path(), u"out-unsynced"_s);
        const QString target = folder + u"/结果.xlsx"_s;
        put(target, "previous export");
        // Makes syncs of this folder fail; a false result means the needed helper is not loaded,
        // so the case is skipped.
        if (!test::fail_folder_sync(folder)) QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
        ui_.file_name_answers.enqueue(target);
        page_->export_result();
        // Disarms the failures before the checks, so later steps sync normally.
        test::set_fs_failures("");
        // The warning bar's content is not_lasting(target), and the export still counts as done.
        QCOMPARE(bar_texts(page_), QStringList{u"导出完成|"_s + test::not_lasting(target) + u"|5000|warning"_s});
        QCOMPARE(xlsx::Workbook(target).sheets().size(), size_t(2));
        QCOMPARE(others(folder, u"结果.xlsx"_s), QStringList());
    }

    // The settings file names the new work folder but its folder could not be synced: the page goes on with the
    // folder (index rebuilt, source shown), and a warning bar says the setting may not survive a power cut. The
    // index lives in another folder here, so that only the settings save meets the failing sync.
    void folder_saved_but_not_confirmed()
    {
        ClassIndex index(dir_.filePath(u"index-elsewhere/班级信息索引.sqlite3"_s), [] { return kNow; });
        QWidget host;
        auto* page = new ClassQueryPage(index, *settings_, ui_, &host, [] { return kNow; });
        page->add_settings_controls(new QVBoxLayout(&host));
        // The resolved folder of the settings file is the one whose sync is made to fail.
        const QString home = QFileInfo(settings_->path).canonicalPath();
        if (!test::fail_folder_sync(home)) QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
        ui_.directory_answers.enqueue(work_);
        page->select_root();
        test::set_fs_failures("");
        // Two bars: the settings warning first, then the rebuild success.
        QCOMPARE(bar_texts(&host),
                 (QStringList{u"设置已保存|"_s + test::not_lasting(settings_->path) + u"|6000|warning"_s,
                              u"索引已更新|已读取 2 个班级、2 名学生、1 条寝室名单。|5000|success"_s}));
        QCOMPARE(settings_->data.value(u"work_root").to_string(), work_);
        QCOMPARE(Settings(settings_->home).data.value(u"work_root").to_string(), work_);
        QCOMPARE(page->source_label->text(),
                 u"班级信息目录："_s + QDir::toNativeSeparators(QDir(work_ + u"/01_班级信息"_s).canonicalPath()) +
                     u"\n索引时间：2026-03-01T08:30:15"_s);
        QCOMPARE(column(page->class_table, 0), (QStringList{u"Z1"_s, u"Z2"_s}));
    }

    void rebuilt_but_not_confirmed()
    {
        const QString folder = dir_.filePath(u"index-here"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + u"/班级信息索引.sqlite3"_s;
        // The index lives in this folder, which is the one made to fail its sync.
        ClassIndex index(file, [] { return kNow; });
        QWidget host;
        auto* page = new ClassQueryPage(index, *settings_, ui_, &host, [] { return kNow; });
        page->add_settings_controls(new QVBoxLayout(&host));
        int score_refreshes = 0;
        page->refresh_score_choices = [&] { ++score_refreshes; };
        settings_->data.insert(u"work_root"_s, work_);
        if (!test::fail_folder_sync(folder)) QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
        page->rebuild();
        test::set_fs_failures("");
        // Committed: the page uses the new index and says it may not last, never that the update failed.
        QCOMPARE(bar_texts(&host), QStringList{u"索引已更新|"_s + test::not_lasting(file) + u"|7000|warning"_s});
        // Score choices are reloaded once, as after a normal rebuild.
        QCOMPARE(score_refreshes, 1);
        QCOMPARE(column(page->class_table, 0), (QStringList{u"Z1"_s, u"Z2"_s}));
        // A fresh ClassIndex on the file finds both classes, so the rebuild was committed.
        QCOMPARE(ClassIndex(file, [] { return kNow; }).classes({}).size(), size_t(2));
    }
#endif

    void export_failure_shows_the_error()
    {
        settings_->data.insert(u"work_root"_s, work_);
        page_->rebuild();
        // The parent folder missing is enough to make the write fail.
        ui_.file_name_answers.enqueue(dir_.filePath(u"missing/结果.xlsx"_s));
        page_->export_result();
        const QList<fluent::InfoBar*> bars = fluent::InfoBar::bars(page_);
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars[0]->title(), u"导出失败"_s);
        // The export failure bar stays 6000 ms and has some content.
        QCOMPARE(bars[0]->duration(), 6000);
        QVERIFY(!bars[0]->content().isEmpty());
    }
};

}  // namespace tamsel

// QTEST_MAIN with widgets available creates a full application object, which the page's widgets
// need.
QTEST_MAIN(tamsel::TestClassQueryPage)
#include "test_class_query_page.moc"
