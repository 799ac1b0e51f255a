// The paths between subsystems inside the real main window: a competition photo handed from the search page to
// the score page, the update controller's notices and status reaching the window and the settings page, a class
// index rebuild and a saved class-group configuration reaching the class choices of the scoring pages, and the
// to-do page and board keeping each other current.

#include "../support/fake_ui.h"
#include "core/archive.h"
#include "core/settings.h"
#include "fluent/fluent.h"
#include "shell/main_window.h"
#include "shell/search_page.h"
#include "shell/settings_page.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace tamsel;

namespace {

// Collects the texts of every item in index order, so a test can check with contains whether a
// class code is offered.
QStringList choices(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// True when any info bar on the window has exactly this title and content; other bars shown at the
// same time do not matter.
bool has_bar(const QWidget* window, const QString& title, const QString& content)
{
    for (const fluent::InfoBar* bar : fluent::InfoBar::bars(window))
        if (bar->title() == title && bar->content() == content) return true;
    return false;
}

// A title shown on one of the board's cards.
bool board_lists(const TodoWindow& board, const QString& title)
{
    // Cards are item widgets, not item texts. Each row's widget is searched for a QLabel whose
    // text equals the title, and rows without a widget are skipped.
    for (const fluent::ListWidget* list : board.lists)
        for (int row = 0; row < list->count(); ++row) {
            const QWidget* widget = list->itemWidget(list->item(row));
            if (!widget) continue;
            for (const QLabel* label : widget->findChildren<QLabel*>())
                if (label->text() == title) return true;
        }
    return false;
}

// Looks at every cell of the page's table in every column, so a match counts whichever column
// holds the title.
bool page_lists(const TodoPage& page, const QString& title)
{
    for (int row = 0; row < page.table->rowCount(); ++row)
        for (int column = 0; column < page.table->columnCount(); ++column)
            if (page.table->item(row, column) && page.table->item(row, column)->text() == title) return true;
    return false;
}

// One class folder under "<work>/01_班级信息": the teacher-and-room marker and a two-student list.
void make_class_folder(const QString& work, const QString& code)
{
    const QString folder = work + u"/01_班级信息/"_s + code;
    QVERIFY(QDir().mkpath(folder));
    // The marker is left empty: only its file name carries the teacher and the room.
    QFile marker(folder + u"/00_周老师_B204.txt"_s);
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();

    // Converted to UTF-8 for libxlsxwriter and held in a named array, so the pointer stays valid
    // until workbook_close at the end.
    const QByteArray path = (folder + u'/' + code + u"_学生名单.xlsx"_s).toUtf8();
    lxw_workbook* book = workbook_new(path.constData());
    QVERIFY(book);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    const QStringList header{u"班级"_s, u"学号"_s, u"姓名"_s, u"是否住校"_s};
    // Row 0 is the header: class, student number, name, boarding.
    for (int c = 0; c < header.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), header[c].toUtf8().constData(), nullptr);
    const QStringList names{u"陈一"_s, u"林二"_s};
    // Rows 1 and 2 hold the students. For r = 0 the sheet row is 1, with the class code, the
    // number 1, 陈一 and 否 (not boarding).
    for (int r = 0; r < names.size(); ++r) {
        worksheet_write_string(sheet, lxw_row_t(r + 1), 0, code.toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, lxw_row_t(r + 1), 1, r + 1, nullptr);
        worksheet_write_string(sheet, lxw_row_t(r + 1), 2, names[r].toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, lxw_row_t(r + 1), 3, "否", nullptr);
    }
    // workbook_close is what writes the file, so success here means the list exists on disk before
    // any rebuild reads it.
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
}

}  // namespace

class TestIntegration final : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a fresh temporary folder and a fresh window. The settings are saved before
    // the Window is built, so it loads the empty update address.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        const QString home = dir_->filePath(u"home"_s);
        {
            // No update address: no check of this run may reach the network.
            Settings settings(home);
            settings.data.insert(u"update_manifest_url"_s, QString());
            settings.save();
        }
        // The window takes ownership of the fake UI. ui_ keeps a raw pointer for reading what was
        // recorded, valid only while window_ lives.
        auto ui = std::make_unique<FakeUi>();
        ui_ = ui.get();
        window_ = std::make_unique<Window>(home, std::move(ui));
    }

    // The window goes first, so it is torn down while its home folder still exists; the folder is
    // removed second.
    void cleanup()
    {
        window_.reset();
        dir_.reset();
    }

    void search_hands_competition_photo_to_score_page();
    void update_notice_and_status();
    void class_rebuild_refreshes_scoring_choices();
    void saved_groups_refresh_score_choices();
    void todo_page_and_board_follow_each_other();

private:
    // Archives one generated PNG through the window's archive and returns its row in the refreshed search table.
    int archive_photo(const QString& day, const QString& category, const DetailsMap& details, QRgb colour);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Window> window_;
    FakeUi* ui_ = nullptr;
};

// Returns -1 when the image cannot be saved, when Archive::add reports failure, or when no
// refreshed row has this day and category. Otherwise it returns the first such row.
int TestIntegration::archive_photo(const QString& day, const QString& category, const DetailsMap& details, QRgb colour)
{
    // The source file is named after the category, so a second photo of the same category would
    // overwrite it. The tests give each photo its own category and colour.
    const QString source = dir_->filePath(category + u".png"_s);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(source)) return -1;
    if (!window_->archive().add(source, day, category, category, {}, {}, details)) return -1;
    SearchPage* search = window_->search_view();
    // records() is read only after refresh_search, so it includes the photo just archived.
    search->refresh_search();
    for (int row = 0; row < int(search->records().size()); ++row)
        if (search->records()[std::size_t(row)].day == day && search->records()[std::size_t(row)].category == category)
            return row;
    return -1;
}

// A hand-over from the search page works only for 三项竞赛 photos. A refused one changes nothing. An
// accepted one switches to the score page, scrolls its form into view and fills it from the
// record's day and details.
void TestIntegration::search_hands_competition_photo_to_score_page()
{
    Window& window = *window_;
    SearchPage* search = window.search_view();
    ScorePage* scores = window.score_page();
    QVERIFY(scores);
    // The unlinked caption is kept, to prove below that a refused hand-over leaves it as it was.
    const QString unlinked = scores->linked->text();
    // The score page must not already be shown, or the page switch checked later would prove
    // nothing.
    QVERIFY(window.stackedWidget->currentWidget() != scores->page);

    // A photo of another category is refused; the score page and the shown page stay as they were.
    const int other = archive_photo(u"2026-03-10"_s, u"活动照片"_s, {{u"活动名称"_s, u"运动会"_s}}, qRgb(10, 20, 30));
    QVERIFY(other >= 0);
    search->table->setCurrentCell(other, 0);
    // Captured after the row is selected, so the refusal can be shown to leave the visible page
    // untouched.
    QWidget* shown = window.stackedWidget->currentWidget();
    search->score_selected();
    QVERIFY(has_bar(&window, u"不能录入"_s, u"只有三项竞赛归档材料可以关联计分。"_s));
    QCOMPARE(scores->linked->text(), unlinked);
    QVERIFY(!scores->archive_record);
    QCOMPARE(window.stackedWidget->currentWidget(), shown);

    // The details give the source, the area and the week, which reappear in the link caption and
    // the week field.
    const int row = archive_photo(
        u"2026-03-09"_s, u"三项竞赛"_s,
        {{u"数据来源"_s, u"学生会"_s}, {u"负责区域"_s, u"3号教学楼"_s}, {u"周次"_s, u"第2周"_s}}, qRgb(200, 40, 40));
    QVERIFY(row >= 0);
    const PhotoRecord record = search->records()[std::size_t(row)];
    // The score page was left scrolled down to its list, on a laptop-sized window.
    window.resize(1180, 720);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.switchTo(scores->page);
    QCoreApplication::processEvents();
    QScrollBar* scroll = scores->page->verticalScrollBar();
    // A maximum above zero proves the page can scroll at all; then it is left at the bottom.
    QVERIFY(scroll->maximum() > 0);
    scroll->setValue(scroll->maximum());
    // Back to the search page, so the hand-over itself has to switch pages.
    window.switchTo(search->page());
    search->table->setCurrentCell(row, 0);
    search->score_selected();

    QCOMPARE(window.stackedWidget->currentWidget(), scores->page);
    QCoreApplication::processEvents();
    // The prefilled form is in view, from the link caption down to the note.
    for (const QWidget* part : {static_cast<QWidget*>(scores->linked), static_cast<QWidget*>(scores->note)}) {
        const QRect r(part->mapTo(scores->page->viewport(), QPoint()), part->size());
        QVERIFY(scores->page->viewport()->rect().contains(r));
    }
    QVERIFY(scores->archive_record);
    QCOMPARE(scores->archive_record->id, record.id);
    // The record's day 2026-03-09 becomes the date, 第2周 from its details becomes the week, and the
    // month part 2026-03 becomes the export month.
    QCOMPARE(scores->day->getDate(), QDate(2026, 3, 9));
    QCOMPARE(scores->week->text(), u"第2周"_s);
    QCOMPARE(scores->export_month->text(), u"2026-03"_s);
    // The caption lists day, source and area, separated by " · ", and ends with the archived
    // file's name. QVERIFY2 prints the actual caption when it fails.
    QVERIFY2(scores->linked->text().startsWith(u"已关联：2026-03-09 · 学生会 · 3号教学楼 · "_s),
             qPrintable(scores->linked->text()));
    QVERIFY(scores->linked->text().endsWith(QFileInfo(record.path).fileName()));
}

// Update news and status have to reach both the window's notice signal and the settings page's
// labels. A manual check without an address is refused before any request is made.
void TestIntegration::update_notice_and_status()
{
    Window& window = *window_;
    UpdateController* updates = window.update_controller;
    SettingsPage* settings = window.settings_view();
    QVERIFY(updates && settings);
    // The settings page shows the controller's own version, prefixed with 当前版本：.
    QCOMPARE(settings->update_version->text(), u"当前版本："_s + updates->version());

    // News from a check reach the window once, as its own notice.
    QSignalSpy notices(&window, &Window::updateNotice);
    json::Object manifest;
    manifest.insert(u"_newer"_s, true);
    manifest.insert(u"version"_s, u"99.0.0"_s);
    updates->_check_finished(manifest, false);  // the window is hidden: no question is asked
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), u"发现新版本"_s);
    QCOMPARE(notices.at(0).at(1).toString(), u"Qelvar Tamsel 99.0.0 已可下载。"_s);
    // The same check also updates the settings page's status label with the new version.
    QCOMPARE(settings->update_status->text(), u"发现新版本 99.0.0"_s);

    // "立即检查更新" runs the controller's manual check; without an address it is refused before any request.
    QVERIFY(settings->update_url->text().isEmpty());
    QSignalSpy statuses(updates, &UpdateController::statusChanged);
    settings->check_for_updates();
    // The first status, 正在检查更新…, is sent before the refusal. Exactly one more follows, the refusal
    // itself, and no check is left running.
    QVERIFY(statuses.count() >= 1);
    QCOMPARE(statuses.at(0).at(0).toString(), u"正在检查更新…"_s);
    QVERIFY(!updates->manager->checking());
    QCOMPARE(statuses.count(), 2);
    QCOMPARE(settings->update_status->text(), u"检查更新失败：请先在设置中填写有效的 HTTPS 更新清单地址"_s);
    // The refusal is also shown to the user once, recorded by the fake UI as a single inform call.
    QCOMPARE(ui_->of(u"inform"_s).size(), 1);

    // A status emitted directly still reaches the settings page but raises no new window notice,
    // so the count stays at one.
    emit updates->statusChanged(u"当前 1.2.3 已是最新版本"_s);
    QCOMPARE(settings->update_status->text(), u"当前 1.2.3 已是最新版本"_s);
    QCOMPARE(notices.count(), 1);
}

// A rebuild of the class index must reach the class choices of both the score page and the group
// configuration page.
void TestIntegration::class_rebuild_refreshes_scoring_choices()
{
    Window& window = *window_;
    ScorePage* scores = window.score_page();
    QVERIFY(scores && window.competition_config);
    // A code that neither list offers before, so its appearance afterwards can only come from the
    // rebuild.
    const QString code = u"Z269901"_s;
    QVERIFY(!choices(scores->class_code).contains(code));
    QVERIFY(!choices(window.competition_config->class_code).contains(code));

    const QString work = dir_->filePath(u"work"_s);
    make_class_folder(work, code);
    // The work root is saved in the settings before the rebuild, so the rebuild reads the folder
    // made here.
    window.settings().data.insert(u"work_root"_s, work);
    window.settings().save();
    window.class_query_page->rebuild();

    // Exactly one class is indexed: the one folder made above.
    QCOMPARE(window.class_index->classes().size(), std::size_t(1));
    QVERIFY2(choices(scores->class_code).contains(code), qPrintable(choices(scores->class_code).join(u' ')));
    QVERIFY(choices(window.competition_config->class_code).contains(code));
}

// Group changes are working copies until saved. Only saving them refreshes the score page's class
// choices and reports with an info bar.
void TestIntegration::saved_groups_refresh_score_choices()
{
    Window& window = *window_;
    ScorePage* scores = window.score_page();
    CompetitionConfigPage& groups = *window.competition_config;
    const QString code = u"J2799"_s;
    QVERIFY(!choices(scores->class_code).contains(code));

    groups.class_code->setText(code);
    groups.color->setText(u"AABBCC"_s);
    // Stages the class with its colour in the page's working copy.
    groups.add_or_move();
    QVERIFY(!choices(scores->class_code).contains(code));  // working copies only, until saved
    // Saving publishes the configuration. The info bar and the new choice must both appear.
    groups.save();
    QVERIFY(has_bar(&window, u"分组配置已保存"_s, u"周汇总和月汇总将使用新的班级顺序与年级颜色。"_s));
    QVERIFY(choices(scores->class_code).contains(code));
}

// A to-do added on either the page or the board appears on the other, and the board's summary
// counts the open items.
void TestIntegration::todo_page_and_board_follow_each_other()
{
    Window& window = *window_;
    TodoPage& page = *window.todo_page;
    TodoWindow& board = *window.todo_window;
    QCOMPARE(board.summary->text(), u"当前共有 0 项未完成事项"_s);

    page.title_edit->setText(u"整理三月档案"_s);
    // Added on the page, the item appears as a card on the board, and the summary rises from 0 to
    // 1.
    page.add_todo();
    QVERIFY(board_lists(board, u"整理三月档案"_s));
    QCOMPARE(board.summary->text(), u"当前共有 1 项未完成事项"_s);

    board.quick_title->setText(u"提交周汇总"_s);
    // Added on the board, the item appears in the page's table, and the earlier one is still
    // listed.
    board.add_todo();
    QVERIFY(page_lists(page, u"提交周汇总"_s));
    QVERIFY(page_lists(page, u"整理三月档案"_s));

    // The board starts hidden. The page's button shows it, and it is closed again before the test
    // ends.
    QVERIFY(!board.isVisible());
    page.open_board->click();
    QVERIFY(board.isVisible());
    board.close();
}

QTEST_MAIN(TestIntegration)
#include "test_integration.moc"
