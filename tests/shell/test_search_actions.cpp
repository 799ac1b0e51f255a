// What the search page does with the archive: the audit and its captions, the clean-up of missing records,
// opening a photo or its folder, and the CSV export.

#include "../support/read_file.h"
#include "../support/size_limit.h"
#ifdef Q_OS_LINUX
#include "../support/unsynced.h"
#endif
#include "pages_fixture.h"

#include "core/files.h"
#include "shell/search_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#endif

using namespace Qt::StringLiterals;
using namespace tamsel;
using tamsel::test::PagesOwner;
using tamsel::test::read_file;

namespace {

// Returns true only when the file opened and every byte went out, so a short write counts as a
// failure. Truncate means a file already there loses its old contents. The tests use it to put a
// removed photo back and to plant an older CSV file.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Scans page.records() in order and returns the index of the first record with this id, or -1 when
// no record has it. Callers pass the result to setCurrentCell as a table row, so they rely on the
// table listing rows in the same order as records().
int row_of(const SearchPage& page, const QString& id)
{
    for (std::size_t i = 0; i < page.records().size(); ++i)
        if (page.records()[i].id == id) return static_cast<int>(i);
    return -1;
}

// Runs an audit to its end through the page.
void audit(SearchPage& page)
{
    // The spy exists before audit_archive starts, so a refreshed signal sent early is still
    // counted.
    QSignalSpy done(&page, &SearchPage::refreshed);
    page.audit_archive();
    // These checks run straight after audit_archive returns and expect the running state. So the
    // audit must run behind the event loop and not finish inside the call.
    QVERIFY(!page.audit_button->isEnabled());
    QVERIFY(!page.cleanup_button->isEnabled());
    QCOMPARE(page.audit_summary->text(), u"正在核对整个档案库…"_s);
    // QTRY_COMPARE spins the event loop until exactly one refreshed signal has arrived or its
    // timeout ends. Only then can the buttons be enabled again.
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(page.audit_button->isEnabled());
    QVERIFY(page.cleanup_button->isEnabled());
    QVERIFY(!page.audit_running());
}

// The backup rows of a record (its JSON holds the id).
int removed_rows(PagesOwner& owner, const QString& id)
{
    // Counts the backups of one record: rows of removed_photos under this id whose stored JSON
    // holds the id.
    int count = 0;
    sqlite::with_connection(owner.archive().db, [&](sqlite::Connection& c) {
        // The table is looked up in sqlite_master first. An archive that never cleaned anything up
        // then counts 0, and the SELECT on the table is never prepared.
        sqlite::Statement table = c.prepare(u"SELECT name FROM sqlite_master WHERE name='removed_photos'"_s);
        if (!table.step()) return;
        sqlite::Statement s = c.prepare(u"SELECT record_json FROM removed_photos WHERE id=?"_s);
        s.bind(1, id);
        while (s.step()) count += s.text(u"record_json").contains(id) ? 1 : 0;
    });
    return count;
}

}  // namespace

// Each slot builds its own PagesOwner, so no archive, page or fake dialog answers carry over
// between slots. Each _data slot supplies the rows for the slot of the same name.
class TestSearchActions final : public QObject {
    Q_OBJECT

private slots:
    void audit_summaries_and_status_filter();
    void audit_of_an_empty_archive();
    void audit_fails_when_the_root_is_gone();
    void cleanup_refusals();
    void cleanup_cancel_and_restored_file();
    void cleanup_removes_with_backup();
    void cleanup_of_an_already_removed_record();
    void open_refusals();
    void open_photo_and_folder();
    void export_bytes_follow_the_list();
    void export_file_names_data();
    void export_file_names();
    void failed_export_keeps_the_old_file();
    void export_in_place_but_not_confirmed();
#ifdef Q_OS_UNIX
    void export_under_size_limits_data();
    void export_under_size_limits();
#endif
};

void TestSearchActions::audit_summaries_and_status_filter()
{
    PagesOwner owner;
    owner.add(u"2024-05-01"_s, u"活动照片"_s);
    const PhotoRecord gone = owner.add(u"2024-05-02"_s, u"活动照片"_s);
    owner.add(u"2024-05-03"_s, u"活动照片"_s);
    // The file goes before the page is built. The page's first list then still shows the record,
    // whose index row stays in place.
    QVERIFY(QFile::remove(owner.absolute(gone)));
    SearchPage& page = owner.build_search();
    page.refresh_search();

    audit(page);
    // Three records are checked: two files are present and one was removed, giving 3 = 2 + 1 + 0.
    QCOMPARE(page.audit_summary->text(), u"本次核对 3 条：正常 2，文件缺失 1，无法核对 0。文件恢复后可重新核对。"_s);
    // Column 5 of the table holds the audit status of the row.
    QCOMPARE(page.table->model()->index(row_of(page, gone.id), 5).data().toString(), u"文件缺失"_s);

    page.status_filter->setCurrentText(u"文件缺失"_s);
    QCOMPARE(page.records().size(), 1u);
    QCOMPARE(page.records()[0].id, gone.id);
    page.status_filter->setCurrentText(u"正常"_s);
    QCOMPARE(page.records().size(), 2u);
    // Every record shown has been audited at this point, so the "未核对" filter lists nothing.
    page.status_filter->setCurrentText(u"未核对"_s);
    QCOMPARE(page.records().size(), 0u);

    // A record stored after the audit shows "未核对".
    const PhotoRecord later = owner.add(u"2024-05-04"_s, u"活动照片"_s);
    // The filter is still on "未核对". A refresh lists only the new record, so refreshing keeps the
    // earlier audit results and does not re-check anything.
    page.refresh_search();
    QCOMPARE(page.records().size(), 1u);
    QCOMPARE(page.records()[0].id, later.id);
}

void TestSearchActions::audit_of_an_empty_archive()
{
    PagesOwner owner;
    SearchPage& page = owner.build_search();
    page.refresh_search();
    audit(page);
    QCOMPARE(page.audit_summary->text(), u"本次核对 0 条：正常 0，文件缺失 0，无法核对 0。文件恢复后可重新核对。"_s);
    // A second audit replaces the finished worker.
    AuditWorker* first = page.audit_worker();
    audit(page);
    QVERIFY(page.audit_worker() != first);
}

void TestSearchActions::audit_fails_when_the_root_is_gone()
{
    PagesOwner owner;
    const PhotoRecord record = owner.add(u"2024-05-01"_s, u"活动照片"_s);
    SearchPage& page = owner.build_search();
    page.refresh_search();
    audit(page);
    // The single record got a status, so the next check can show that a failed audit clears it.
    QCOMPARE(page.audit_status().size(), 1);

    const QString root = owner.archive().root;
    // Renaming the root makes the archive unreachable while the index still points into it.
    QVERIFY(QDir().rename(root, root + u".moved"_s));
    QSignalSpy done(&page, &SearchPage::refreshed);
    page.audit_archive();
    // This waits for the button to come back instead of counting refreshed signals. It does not
    // depend on whether a failed audit sends that signal.
    QTRY_VERIFY(page.audit_button->isEnabled());
    QCOMPARE(page.audit_summary->text(), u"核对失败：档案库暂不可用，请检查目录或同步状态。"_s);
    QVERIFY(page.cleanup_button->isEnabled());
    // A failed audit drops all earlier statuses. It does not keep results that can no longer be
    // vouched for.
    QVERIFY(page.audit_status().isEmpty());
    // The refresh after the audit fails too (the index is gone with its root) and is shown, not thrown.
    QCOMPARE(search::status_of(page.audit_status(), record.id), u"未核对"_s);
}

void TestSearchActions::cleanup_refusals()
{
    PagesOwner owner;
    const PhotoRecord ok = owner.add(u"2024-05-01"_s, u"活动照片"_s);
    const PhotoRecord gone = owner.add(u"2024-05-02"_s, u"活动照片"_s);
    // Its path is rewritten to leave the root through "..", which the audit reports as "无法核对"
    // rather than as missing.
    const PhotoRecord outside = owner.add(u"2024-05-03"_s, u"活动照片"_s);
    QVERIFY(QFile::remove(owner.absolute(gone)));
    owner.exec(u"UPDATE photos SET path=? WHERE id=?"_s, {u"../elsewhere.png"_s, outside.id});
    SearchPage& page = owner.build_search();
    page.refresh_search();

    // Besides the refusal text, no confirmation may have been asked. The status check must come
    // before the confirm dialog.
    auto refused = [&](const char* what) {
        QVERIFY2(!owner.notices.empty(), what);
        QCOMPARE(owner.notices.back().title, u"请先核对并选择缺失记录"_s);
        QCOMPARE(owner.notices.back().message, u"只能清理标记为“文件缺失”的选中记录。"_s);
        QVERIFY(owner.notices.back().error);
        QVERIFY2(owner.fake_ui.of(u"confirm"_s).isEmpty(), what);
    };
    page.cleanup_missing();
    refused("no row");
    page.table->setCurrentCell(row_of(page, gone.id), 0);
    // The file really is missing, but the row has no audit status yet. It counts as "未核对" and is
    // refused.
    page.cleanup_missing();
    refused("not audited yet");

    audit(page);
    QCOMPARE(search::status_of(page.audit_status(), outside.id), u"无法核对"_s);
    for (const PhotoRecord* record : {&ok, &outside}) {
        owner.notices.clear();
        page.table->setCurrentCell(row_of(page, record->id), 0);
        page.cleanup_missing();
        refused("present or unverifiable");
    }
    // No refusal removed anything: all three records are still listed.
    QCOMPARE(page.records().size(), 3u);
}

void TestSearchActions::cleanup_cancel_and_restored_file()
{
    PagesOwner owner;
    const PhotoRecord gone = owner.add(u"2024-05-02"_s, u"活动照片"_s);
    // The photo's bytes are kept so the file can be put back after the audit.
    const QByteArray bytes = read_file(owner.absolute(gone));
    QVERIFY(QFile::remove(owner.absolute(gone)));
    SearchPage& page = owner.build_search();
    page.refresh_search();
    audit(page);

    page.table->setCurrentCell(0, 0);
    // No confirm answer is queued, so the fake's reply ends the clean-up with no notice and no
    // removal.
    page.cleanup_missing();  // the fake answers "cancel"
    const QList<FakeUi::Call> asked = owner.fake_ui.of(u"confirm"_s);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, u"清理失效记录"_s);
    // The question names the record's stored relative path. This is gone.path itself, not the
    // absolute path.
    QCOMPARE(asked[0].content, u"确认照片不再需要后，可移除此条索引：\n"_s + gone.path +
                                   u"\n\n不会删除任何照片。记录备份保存在档案索引内。"_s);
    QCOMPARE(asked[0].yes_text, u"确认清理"_s);
    QCOMPARE(asked[0].cancel_text, u"取消"_s);
    QCOMPARE(asked[0].parent, &owner.window);
    QVERIFY(owner.notices.empty());
    QCOMPARE(page.records().size(), 1u);

    // The file came back after the audit: refused, the row stays marked.
    QVERIFY(write_file(owner.absolute(gone), bytes));
    owner.fake_ui.confirm_answers.enqueue(true);
    page.cleanup_missing();
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(owner.notices[0].title, u"未清理记录"_s);
    QCOMPARE(owner.notices[0].message, u"文件已恢复或当前无法核对，请重新核对；未清理记录。"_s);
    QCOMPARE(page.records().size(), 1u);
    QCOMPARE(page.table->model()->index(0, 5).data().toString(), u"文件缺失"_s);
    // The refusal happens before anything is written, so no backup row exists.
    QCOMPARE(removed_rows(owner, gone.id), 0);
}

void TestSearchActions::cleanup_removes_with_backup()
{
    PagesOwner owner;
    const PhotoRecord keep = owner.add(u"2024-05-01"_s, u"活动照片"_s);
    const PhotoRecord gone = owner.add(u"2024-05-02"_s, u"活动照片"_s);
    QVERIFY(QFile::remove(owner.absolute(gone)));
    SearchPage& page = owner.build_search();
    page.refresh_search();
    audit(page);

    // The other photo's bytes are taken first, to show later that clean-up leaves every file
    // alone.
    const QByteArray kept = read_file(owner.absolute(keep));
    page.table->setCurrentCell(row_of(page, gone.id), 0);
    owner.fake_ui.confirm_answers.enqueue(true);
    page.cleanup_missing();
    QVERIFY(owner.notices.empty());
    QCOMPARE(page.audit_summary->text(), u"已清理选中索引并保留记录备份；可重新核对更新汇总。"_s);
    QCOMPARE(page.records().size(), 1u);
    QCOMPARE(page.records()[0].id, keep.id);
    QCOMPARE(page.table->rowCount(), 1);
    // The removed id also leaves the audit status map, so counting statuses again would not
    // include it.
    QVERIFY(!page.audit_status().contains(gone.id));
    // Exactly one backup row holds the removed record.
    QCOMPARE(removed_rows(owner, gone.id), 1);
    QCOMPARE(read_file(owner.absolute(keep)), kept);
}

void TestSearchActions::cleanup_of_an_already_removed_record()
{
    PagesOwner owner;
    const PhotoRecord gone = owner.add(u"2024-05-02"_s, u"活动照片"_s);
    QVERIFY(QFile::remove(owner.absolute(gone)));
    SearchPage& page = owner.build_search();
    page.refresh_search();
    audit(page);

    // Removed elsewhere (another window of the past, a synchronised copy) after the list was shown.
    QVERIFY(owner.archive().remove_missing_record(gone.id));
    const QString caption = page.audit_summary->text();
    page.table->setCurrentCell(0, 0);
    owner.fake_ui.confirm_answers.enqueue(true);
    page.cleanup_missing();
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(owner.notices[0].title, u"未清理记录"_s);
    QCOMPARE(owner.notices[0].message, u"记录已不存在，请重新查找。"_s);
    QVERIFY(owner.notices[0].error);
    // On this refusal the caption stays as it was. Only the list is refreshed, which now has 0
    // rows.
    QCOMPARE(page.audit_summary->text(), caption);
    QCOMPARE(page.table->rowCount(), 0);
    // Still exactly one backup, the one from the direct removal. The page's attempt added none.
    QCOMPARE(removed_rows(owner, gone.id), 1);
}

void TestSearchActions::open_refusals()
{
    PagesOwner owner;
    const PhotoRecord gone = owner.add(u"2024-05-01"_s, u"活动照片"_s);
    const PhotoRecord escaping = owner.add(u"2024-05-02"_s, u"活动照片"_s);
    const PhotoRecord absolute = owner.add(u"2024-05-03"_s, u"活动照片"_s);
    const PhotoRecord folder = owner.add(u"2024-05-04"_s, u"活动照片"_s);
    const PhotoRecord text = owner.add(u"2024-05-05"_s, u"活动照片"_s);
    QVERIFY(QFile::remove(owner.absolute(gone)));
    // Existing targets that are not photos inside the root.
    const QString outside = owner.home.filePath(u"outside.png"_s);
    QVERIFY(write_file(outside, "png"));
    owner.exec(u"UPDATE photos SET path=? WHERE id=?"_s, {u"../outside.png"_s, escaping.id});
    owner.exec(u"UPDATE photos SET path=? WHERE id=?"_s, {outside, absolute.id});
    // A folder named like a photo file: it exists, but it is not a file.
    QVERIFY(QDir().mkpath(owner.archive().root + u"/album.png"_s));
    owner.exec(u"UPDATE photos SET path=? WHERE id=?"_s, {u"album.png"_s, folder.id});
    QVERIFY(write_file(owner.archive().root + u"/notes.txt"_s, "x"));
    owner.exec(u"UPDATE photos SET path=? WHERE id=?"_s, {u"notes.txt"_s, text.id});
    SearchPage& page = owner.build_search();
    page.refresh_search();

    // Both buttons get every refusal: false opens the photo, true opens its folder.
    for (bool in_folder : {false, true}) {
        owner.notices.clear();
        // A current cell of -1, -1 leaves the table with no current row.
        page.table->setCurrentCell(-1, -1);
        page.open_selected(in_folder);
        QCOMPARE(owner.notices.size(), 1u);
        QCOMPARE(owner.notices[0].title, u"请选择记录"_s);
        QCOMPARE(owner.notices[0].message, u"先在列表中选择一张照片。"_s);

        // Missing: also the folder button, though the folder is still there.
        page.table->setCurrentCell(row_of(page, gone.id), 0);
        page.open_selected(in_folder);
        QCOMPARE(owner.notices.size(), 2u);
        QCOMPARE(owner.notices[1].title, u"文件不存在"_s);
        QCOMPARE(owner.notices[1].message, u"归档文件可能被移动，请恢复原路径后重试。"_s);

        // Each of the four targets exists on disk. All of them get the invalid-path text, which
        // differs from the missing-file text above.
        for (const PhotoRecord* r : {&escaping, &absolute, &folder, &text}) {
            page.table->setCurrentCell(row_of(page, r->id), 0);
            page.open_selected(in_folder);
            QCOMPARE(owner.notices.back().title, u"文件不存在"_s);
            QCOMPARE(owner.notices.back().message, u"归档路径无效，已拒绝打开。"_s);
            QVERIFY(owner.notices.back().error);
        }
    }
    // No refusal ever reached the system opener.
    QVERIFY(owner.fake_ui.of(u"open_url"_s).isEmpty());
}

void TestSearchActions::open_photo_and_folder()
{
    PagesOwner owner;
    // The fifth argument is the original file name, given here in upper case.
    const PhotoRecord record = owner.add(u"2024-05-01"_s, u"活动照片"_s, {}, {}, u"A.PNG"_s);
    owner.add(u"2024-05-02"_s, u"活动照片"_s);
    SearchPage& page = owner.build_search();
    page.refresh_search();
    const QString photo = owner.absolute(record);

    page.table->setCurrentCell(row_of(page, record.id), 0);
    page.open_selected(false);
    page.open_selected(true);
    // A double-click opens the photo of the row it made current.
    page.table->setCurrentCell(row_of(page, record.id), 3);
    // The signal is sent by hand with the current index, column 3, so double-clicking any column
    // opens the photo.
    emit page.table->doubleClicked(page.table->currentIndex());

    const QList<FakeUi::Call> opened = owner.fake_ui.of(u"open_url"_s);
    // The three calls arrive in order: the photo, then its folder, then the photo again from the
    // double-click.
    QCOMPARE(opened.size(), 3);
    QCOMPARE(opened[0].url, QUrl::fromLocalFile(photo));
    QCOMPARE(opened[1].url, QUrl::fromLocalFile(QFileInfo(photo).absolutePath()));
    // The folder opened is the photo's own parent. It is a subfolder and not the archive root.
    QVERIFY(opened[1].url.toLocalFile() != owner.archive().root);
    QCOMPARE(opened[2].url, QUrl::fromLocalFile(photo));
    QVERIFY(owner.notices.empty());
}

void TestSearchActions::export_bytes_follow_the_list()
{
    PagesOwner owner;
    // The details include "=A1" and the note starts with "-". Both must be guarded in the CSV.
    const PhotoRecord a = owner.add(u"2024-05-02"_s, u"三项竞赛"_s,
                                    {{u"数据来源"_s, u"学生会"_s}, {u"负责区域"_s, u"=A1"_s}, {u"周次"_s, u"第2周"_s}},
                                    u"-1,\"x\""_s, u"a.png"_s);
    const PhotoRecord b = owner.add(u"2024-05-01"_s, u"活动照片"_s, {}, QString(), u"b.png"_s);
    // The missing file does not keep the record out of the export. Only the list decides what is
    // written.
    QVERIFY(QFile::remove(owner.absolute(b)));
    SearchPage& page = owner.build_search();
    page.refresh_search();
    const QString target = owner.home.filePath(u"out.csv"_s);

    // Cancelled: nothing written, nothing said.
    page.export_csv();
    const QList<FakeUi::Call> asked = owner.fake_ui.of(u"save_file_name"_s);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, u"导出当前检索结果"_s);
    // In the desktop folder, not the working folder, which may be the installation folder.
    QCOMPARE(asked[0].content, QDir::toNativeSeparators(tamsel::desktop_folder() + u"/照片目录.csv"_s));
    QCOMPARE(asked[0].filter, u"CSV (*.csv)"_s);
    QCOMPARE(asked[0].default_suffix, u"csv"_s);
    QVERIFY(owner.notices.empty());

    owner.fake_ui.file_name_answers.enqueue(target);
    page.export_csv();
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(owner.notices[0].title, u"导出完成"_s);
    QCOMPARE(owner.notices[0].message, target);
    QVERIFY(!owner.notices[0].error);
    const QByteArray head = search::csv_head();
    // The columns run day, category, kind, note, original name, relative path, then the three
    // details. The note -1,"x" is first guarded with an apostrophe and then quoted, with its inner
    // quotes doubled.
    const QByteArray row_a = "2024-05-02," + u"三项竞赛,三项竞赛,\"'-1,\"\"x\"\"\",a.png,"_s.toUtf8() +
                             a.path.toUtf8() + u",学生会,'=A1,第2周\r\n"_s.toUtf8();
    // A record with no details and an empty note leaves empty fields. The row still has all nine
    // columns.
    const QByteArray row_b = "2024-05-01," + u"活动照片,活动照片,,b.png,"_s.toUtf8() + b.path.toUtf8() + ",,,\r\n";
    QCOMPARE(read_file(target), QByteArray(head + row_a + row_b));
    // The header starts with the UTF-8 byte order mark.
    QVERIFY(head.startsWith("\xEF\xBB\xBF"));

    // Only the rows shown, and no status column.
    audit(page);
    page.status_filter->setCurrentText(u"文件缺失"_s);
    owner.fake_ui.file_name_answers.enqueue(target);
    page.export_csv();
    // The same bytes as row_b: the audit status is never written as a column.
    QCOMPARE(read_file(target), QByteArray(head + row_b));

    // An empty list: the mark and the header alone.
    page.status_filter->setCurrentText(u"无法核对"_s);
    owner.fake_ui.file_name_answers.enqueue(target);
    page.export_csv();
    // An empty list still counts as a finished export and replaces the file with the header alone.
    QCOMPARE(read_file(target), head);
    QCOMPARE(owner.notices.back().title, u"导出完成"_s);
    // No hidden temporary named after the target is left beside it.
    QCOMPARE(QDir(owner.home.path()).entryList({u".out.csv*"_s}, QDir::Files | QDir::Hidden), QStringList());
}

// A name without a suffix of its own gets ".csv" after its closing dots (Windows drops a closing dot, and the file
// would have no type); a file of that name already there is replaced only when the user agrees.
void TestSearchActions::export_file_names_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("existing");  // a file of the written name is there, and the user declines
    // Closing dots are removed before ".csv" is added, so "结果..." becomes "结果.csv" and not
    // "结果....csv".
    QTest::newRow("closing dot") << u"结果."_s << u"结果.csv"_s << false;
    QTest::newRow("closing dots") << u"结果..."_s << u"结果.csv"_s << false;
    QTest::newRow("no suffix") << u"结果"_s << u"结果.csv"_s << false;
    QTest::newRow("csv") << u"结果.csv"_s << u"结果.csv"_s << false;
    // A suffix of its own is kept as it is, even when it is not csv.
    QTest::newRow("other suffix kept") << u"结果.txt"_s << u"结果.txt"_s << false;
    QTest::newRow("closing dot over a file, declined") << u"结果."_s << u"结果.csv"_s << true;
}

void TestSearchActions::export_file_names()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(bool, existing);
    PagesOwner owner;
    owner.add(u"2024-05-02"_s, u"活动照片"_s, {}, QString(), u"a.png"_s);
    SearchPage& page = owner.build_search();
    page.refresh_search();
    const QString path = owner.home.filePath(written);
    const QByteArray old = "the user's own list\r\n";
    // The old file is planted under the written name, since the check for an existing file applies
    // to the name after ".csv" is added.
    if (existing) QVERIFY(write_file(path, old));
    owner.fake_ui.file_name_answers.enqueue(owner.home.filePath(chosen));
    // This "no" is read only if a question is asked. In the other rows it is left unused.
    owner.fake_ui.confirm_answers.enqueue(false);
    page.export_csv();
    const QList<FakeUi::Call> questions = owner.fake_ui.of(u"confirm"_s);
    QCOMPARE(questions.size(), existing ? 1 : 0);
    if (existing) {
        QCOMPARE(questions[0].title, u"确认另存为"_s);
        QCOMPARE(questions[0].content, written + u" 已存在。\n要替换它吗？"_s);
        QVERIFY(owner.notices.empty());
        // On declining, nothing is written and no notice is shown.
        QCOMPARE(read_file(path), old);
        return;
    }
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(owner.notices[0].title, u"导出完成"_s);
    QCOMPARE(owner.notices[0].message, path);
    QVERIFY(read_file(path).startsWith(search::csv_head()));
    // When the name was changed, no file under the chosen name was created beside the written one.
    QVERIFY(chosen == written || !QFileInfo::exists(owner.home.filePath(chosen)));
}

void TestSearchActions::failed_export_keeps_the_old_file()
{
    PagesOwner owner;
    // Nine notes of 200 three-byte UTF-8 characters give about 5400 bytes of notes alone. That is
    // far past the 1024-byte limit below.
    for (int i = 1; i <= 9; ++i) owner.add(u"2024-05-0"_s + QString::number(i), u"活动照片"_s, {}, QString(200, u'备'));
    SearchPage& page = owner.build_search();
    page.refresh_search();
    const QString target = owner.home.filePath(u"old.csv"_s);
    const QByteArray old = "old content\r\n";
    QVERIFY(write_file(target, old));

    // A folder that is gone.
    owner.fake_ui.file_name_answers.enqueue(owner.home.filePath(u"missing/out.csv"_s));
    // A missing parent folder fails the export with some message, whose text depends on the
    // system.
    page.export_csv();
    QCOMPARE(owner.notices.back().title, u"导出失败"_s);
    QVERIFY(owner.notices.back().error);
    QVERIFY(!owner.notices.back().message.isEmpty());

#ifdef Q_OS_UNIX
    // The disk refuses the data half-way (a file-size limit stands in for a full disk).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // Only the soft limit is lowered, so it can be put back from saved.
    limited.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    owner.fake_ui.file_name_answers.enqueue(target);
    page.export_csv();
    // The limit goes back before any check, so a failing QCOMPARE cannot leave later tests
    // limited.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    QCOMPARE(owner.notices.back().title, u"导出失败"_s);
    QVERIFY(owner.notices.back().error);
    // The system's text for the file the user chose, never the hidden temporary.
    QCOMPARE(owner.notices.back().message,
             files::system_error_text(EFBIG) + u": "_s + QDir::toNativeSeparators(target));
    // The old file keeps its bytes, and no hidden temporary is left: the export writes a temporary
    // and replaces the target only on success.
    QCOMPARE(read_file(target), old);
    QCOMPARE(QDir(owner.home.path()).entryList({u".old.csv*"_s}, QDir::Files | QDir::Hidden), QStringList());
    for (const auto& n : owner.notices) QVERIFY(n.title != u"导出完成"_s);
#endif
}

// The export replaced the file but its folder could not be synced: the user hears that it is done and may not
// survive a power cut, not that it failed.
void TestSearchActions::export_in_place_but_not_confirmed()
{
#ifndef Q_OS_LINUX
    QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
    PagesOwner owner;
    owner.add(u"2024-05-01"_s, u"活动照片"_s);
    SearchPage& page = owner.build_search();
    page.refresh_search();
    const QString target = owner.home.filePath(u"old.csv"_s);
    QVERIFY(write_file(target, "old content\r\n"));
    const QString folder = QFileInfo(target).canonicalPath();
    // When the recorder is not loaded, the sync failure cannot be made and the test is skipped.
    if (!test::fail_folder_sync(folder)) QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
    owner.fake_ui.file_name_answers.enqueue(target);
    page.export_csv();
    test::set_fs_failures("");
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(owner.notices[0].title, u"导出完成"_s);
    // The notice reports success but carries the error flag, and the message comes from
    // not_lasting.
    QVERIFY(owner.notices[0].error);
    QCOMPARE(owner.notices[0].message, test::not_lasting(target));
    // The file really was replaced with the new export.
    QVERIFY(read_file(target).startsWith(search::csv_head()));
#endif
}

#ifdef Q_OS_UNIX
// The same in a child process under limits from nothing at all to one byte short of the export: every one fails
// with the system's text for the chosen file, the old file keeps its bytes and no temporary is left.
void TestSearchActions::export_under_size_limits_data()
{
    QTest::addColumn<int>("percent");  // of the export's size
    QTest::newRow("nothing fits") << 0;
    QTest::newRow("a tenth") << 10;
    QTest::newRow("half") << 50;
    QTest::newRow("one byte short") << 100;
}

void TestSearchActions::export_under_size_limits()
{
    QFETCH(int, percent);
    PagesOwner owner;
    for (int i = 1; i <= 9; ++i) owner.add(u"2024-05-0"_s + QString::number(i), u"活动照片"_s, {}, QString(200, u'备'));
    SearchPage& page = owner.build_search();
    page.refresh_search();
    // A first export to a probe file measures the full size. The limits below are fractions of it.
    const QString folder = owner.home.filePath(u"out"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString probe = folder + u"/probe.csv"_s;
    owner.fake_ui.file_name_answers.enqueue(probe);
    page.export_csv();
    const qint64 size = QFileInfo(probe).size();
    // Over 1000 bytes makes the four limits differ from each other.
    QVERIFY(size > 1000);
    QVERIFY(QFile::remove(probe));

    const QString target = folder + u"/目录.csv"_s;
    const QByteArray old = "old content\r\n";
    QVERIFY(write_file(target, old));
    owner.notices.clear();
    owner.fake_ui.file_name_answers.enqueue(target);
    // If size were 6000, the limits would be 1 (0% gives 0, raised to 1), 600, 3000 and 5999. The
    // 100% row is one byte short of the whole export.
    const qint64 limit = std::max<qint64>(1, size * percent / 100 - (percent == 100 ? 1 : 0));
    const QString shown = test::with_file_size_limit(limit, [&] {
        page.export_csv();
        QStringList out;
        // Each notice becomes one line of title|message|error or ok. The comparison below then
        // also requires exactly one notice.
        for (const auto& n : owner.notices) out << n.title + u'|' + n.message + (n.error ? u"|error"_s : u"|ok"_s);
        return out.join(u'\n');
    });
    QCOMPARE(shown, u"导出失败|"_s + files::system_error_text(EFBIG) + u": "_s + QDir::toNativeSeparators(target) +
                        u"|error"_s);
    QCOMPARE(read_file(target), old);
    // Only the target is left in the folder: the probe was removed, and no temporary survived the
    // failure.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"目录.csv"_s});
}
#endif

// QTEST_MAIN builds a full application object, which the page's widgets need.
QTEST_MAIN(TestSearchActions)
#include "test_search_actions.moc"
