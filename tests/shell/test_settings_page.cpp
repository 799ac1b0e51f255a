// The settings page: its rows, the update address rules, the manual check's save, the archive switch and the
// theme.

#include "../support/read_file.h"
#ifdef Q_OS_LINUX
#include "../support/unsynced.h"
#endif
#include "pages_fixture.h"

#include "core/files.h"
#include "update/update_controller.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tamsel;
using tamsel::test::PagesOwner;
using tamsel::test::read_file;

namespace {

// Reads a key from the in-memory settings; the "<missing>" marker keeps an absent key apart from a
// stored empty string.
QString stored(Settings& settings, const QString& key)
{
    const json::Value* v = settings.data.find(key);
    return v ? v->to_string() : u"<missing>"_s;
}

// What the settings file on disk says now.
json::Object on_disk(Settings& settings)
{
    // Parsing the file rather than settings.data shows whether a change reached the disk, apart
    // from memory.
    return json::parse(read_file(settings.path)).object();
}

// Collects label texts, then button texts (check boxes included, as QAbstractButton), so captions
// can be looked up regardless of layout.
QStringList texts(const QWidget* page)
{
    QStringList list;
    for (const QLabel* label : page->findChildren<QLabel*>()) list.append(label->text());
    for (const QAbstractButton* button : page->findChildren<QAbstractButton*>()) list.append(button->text());
    return list;
}

// The settings file cannot be replaced: a folder stands where its temporary goes.
void block_saves(Settings& settings)
{
    QString temp = settings.path;
    // chop(5) drops the path's last five characters and .tmp is appended; mkpath puts a folder at
    // that name, where the save needs to put its temporary file.
    temp.chop(5);
    QVERIFY(QDir().mkpath(temp + u".tmp"_s));
}

}  // namespace

class TestSettingsPage final : public QObject {
    Q_OBJECT

private slots:
    // The theme is process-wide, so it is reset to light after every slot to keep one slot's theme
    // change from leaking into the next.
    void cleanup() { fluent::setTheme(fluent::Theme::LIGHT); }

    void building_stores_nothing();
    void hand_edited_auto_check_data();
    void hand_edited_auto_check();
    void update_address_data();
    void update_address();
    void save_failure_keeps_the_values_in_memory();
    void check_saves_only_a_changed_address();
    void change_root_refused_during_an_audit();
    void change_root_cancelled_or_failing();
    void change_root_succeeds();
    void change_root_saved_but_not_confirmed();
    void change_root_over_unconfirmed_folder_syncs_data();
    void change_root_over_unconfirmed_folder_syncs();
    void update_and_theme_saved_but_not_confirmed_data();
    void update_and_theme_saved_but_not_confirmed();
    void theme_is_applied_and_stored();
    void settings_home_opens();
};

// The page reflects the stored theme, address and switch in its controls, but building it writes
// nothing: the file's bytes stay the same.
void TestSettingsPage::building_stores_nothing()
{
    PagesOwner owner;
    // Stored dark makes the combo show index 1, yet fluent::theme() stays LIGHT, so building the
    // page does not apply the stored theme.
    owner.settings().data.insert(u"theme"_s, json::Value(u"dark"_s));
    owner.settings().data.insert(u"update_manifest_url"_s, json::Value(u"https://example.org/u.json"_s));
    owner.settings().data.insert(u"auto_check_updates"_s, json::Value(false));
    owner.settings().save();
    const QByteArray before = read_file(owner.settings().path);
    owner.build_search();
    SettingsPage& page = owner.build_settings();

    QCOMPARE(owner.pages.back().name, u"toolSettings"_s);
    QCOMPARE(owner.pages.back().title, u"设置与扩展"_s);
    QCOMPARE(owner.pages.back().subtitle, u"添加工作分类即可复用照片归档流程。设置仅保存在本机。"_s);
    QVERIFY(owner.pages.back().bottom);
    QCOMPARE(page.root_label->text(), QDir::toNativeSeparators(owner.archive().root));
    QCOMPARE(page.update_url->text(), u"https://example.org/u.json"_s);
    // Only the placeholder's scheme and ending are checked.
    QVERIFY(page.update_url->placeholderText().startsWith(u"https://"_s));
    QVERIFY(page.update_url->placeholderText().endsWith(u"/qelvar/update.json"_s));
    QVERIFY(!page.auto_updates->isChecked());
    QCOMPARE(page.update_status->text(), u"可以检查更新。"_s);
    QCOMPARE(page.theme->count(), 2);
    QCOMPARE(page.theme->itemText(0), u"浅色"_s);
    QCOMPARE(page.theme->itemText(1), u"深色"_s);
    QCOMPARE(page.theme->currentIndex(), 1);
    QCOMPARE(fluent::theme(), fluent::Theme::LIGHT);
    QCOMPARE(read_file(owner.settings().path), before);

    const QStringList shown = texts(page.page());
    for (const QString& text :
         {u"档案库位置"_s, u"选择档案库目录"_s, u"切换位置后显示所选目录的档案；旧档案保留在原位置。"_s, u"软件更新"_s,
          u"启动后及后台运行时自动检查更新"_s, u"保存更新设置"_s, u"外观"_s, u"打开配置与相机原图目录"_s,
          u"日期以归档页面选择为准，不自动推断拍摄日期。\n备份时请完整复制档案库，包括照片和档案索引.sqlite3。\n"
          u"当前工具按工作事项整理照片，正式档案类别代码、学年及纸质编号仍按学校制度另行登记。"_s})
        QVERIFY2(shown.contains(text), qPrintable(text));

    // Without a stored address or switch: empty field, ticked box, the other caption.
    PagesOwner fresh;
    fresh.settings().data.remove(u"update_manifest_url");
    fresh.settings().data.remove(u"auto_check_updates");
    fresh.build_search();
    SettingsPage& other = fresh.build_settings();
    QCOMPARE(other.update_url->text(), QString());
    QVERIFY(other.auto_updates->isChecked());
    QCOMPARE(other.update_status->text(), u"尚未配置更新清单地址。"_s);
    QCOMPARE(other.theme->currentIndex(), 0);
}

// Truthiness as the box reads it: a missing key is true; non-zero numbers, non-empty strings (even
// "false") and non-empty lists are true; zero, null, "", [] and {} are false.
void TestSettingsPage::hand_edited_auto_check_data()
{
    QTest::addColumn<QByteArray>("stored");  // the JSON the user wrote; empty for a missing key
    QTest::addColumn<bool>("ticked");

    QTest::newRow("missing") << QByteArray() << true;
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("0.0") << QByteArray("0.0") << false;
    QTest::newRow("-2.5") << QByteArray("-2.5") << true;
    QTest::newRow("yes") << QByteArray("\"yes\"") << true;
    QTest::newRow("the text false") << QByteArray("\"false\"") << true;
    QTest::newRow("empty text") << QByteArray("\"\"") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("empty list") << QByteArray("[]") << false;
    QTest::newRow("list") << QByteArray("[0]") << true;
    QTest::newRow("empty object") << QByteArray("{}") << false;
}

// The box shows what the scheduled checks do, and the value stays as written until the user saves.
void TestSettingsPage::hand_edited_auto_check()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, ticked);

    PagesOwner owner;
    owner.settings().data.remove(u"auto_check_updates");
    // An empty row value means the key stays absent.
    if (!stored.isEmpty()) owner.settings().data.insert(u"auto_check_updates"_s, json::parse(stored));
    owner.settings().save();
    const QByteArray before = read_file(owner.settings().path);
    owner.build_search();
    SettingsPage& page = owner.build_settings();

    QCOMPARE(page.auto_updates->isChecked(), ticked);
    // The box and auto_checks_enabled read the same value the same way.
    QCOMPARE(auto_checks_enabled(owner.settings()), ticked);  // the update controller's reading
    const json::Value* kept = owner.settings().data.find(u"auto_check_updates");
    // write_canonical must give back the bytes as written, so building the page does not rewrite
    // the stored value.
    QCOMPARE(kept ? json::write_canonical(*kept) : QByteArray(), stored);
    // check_manual is stubbed so no real check starts; with the address unchanged,
    // check_for_updates saves nothing.
    page.check_manual = [] {};
    page.check_for_updates();  // the address is unchanged: nothing is saved
    QCOMPARE(read_file(owner.settings().path), before);

    // Saving stores what the box shows, as a JSON boolean.
    QVERIFY(page.save_update_settings());
    // After saving, the value is a JSON boolean equal to what the box showed; for example the text
    // "false" becomes true.
    QCOMPARE(on_disk(owner.settings()).value(u"auto_check_updates"), json::Value(ticked));
    QCOMPARE(auto_checks_enabled(owner.settings()), ticked);
}

// An https address is accepted whatever its case and stored trimmed of blanks, tabs and U+3000;
// empty or blank input is stored as empty; http or no scheme is refused.
void TestSettingsPage::update_address_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("caption");

    QTest::newRow("capital scheme kept") << u"HTTPS://Example.COM/Qelvar/update.json"_s << true
                                         << u"HTTPS://Example.COM/Qelvar/update.json"_s << u"更新设置已保存。"_s;
    QTest::newRow("surrounding blanks trimmed")
        << u" \u3000https://a.example/u.json \t"_s << true << u"https://a.example/u.json"_s << u"更新设置已保存。"_s;
    QTest::newRow("empty accepted") << QString() << true << QString() << u"自动更新已停用：尚未配置更新清单地址。"_s;
    QTest::newRow("blank accepted as empty")
        << u"  "_s << true << QString() << u"自动更新已停用：尚未配置更新清单地址。"_s;
    QTest::newRow("http refused") << u"http://a.example/u.json"_s << false << u"https://old.example/u.json"_s
                                  << u"可以检查更新。"_s;
    QTest::newRow("no scheme refused") << u"a.example/u.json"_s << false << u"https://old.example/u.json"_s
                                       << u"可以检查更新。"_s;
}

void TestSettingsPage::update_address()
{
    QFETCH(QString, typed);
    QFETCH(bool, saved);
    QFETCH(QString, stored);
    QFETCH(QString, caption);

    PagesOwner owner;
    owner.settings().data.insert(u"update_manifest_url"_s, json::Value(u"https://old.example/u.json"_s));
    owner.settings().data.insert(u"auto_check_updates"_s, json::Value(true));
    owner.settings().save();
    owner.build_search();
    SettingsPage& page = owner.build_settings();

    page.update_url->setText(typed);
    // The box is unticked before saving: a save stores false, while a refusal leaves the earlier
    // true, which is what the !saved comparisons below check.
    page.auto_updates->setChecked(false);
    QCOMPARE(page.save_update_settings(), saved);
    QCOMPARE(::stored(owner.settings(), u"update_manifest_url"_s), stored);
    QCOMPARE(on_disk(owner.settings()).value(u"update_manifest_url").to_string(), stored);
    // Nothing is stored on a refusal, the switch neither.
    QCOMPARE(owner.settings().data.value(u"auto_check_updates").to_bool(), !saved);
    QCOMPARE(on_disk(owner.settings()).value(u"auto_check_updates").to_bool(), !saved);
    QCOMPARE(page.update_status->text(), caption);
    QCOMPARE(page.update_url->text(), typed);  // the field keeps what was typed
    QCOMPARE(owner.notices.size(), 1u);
    if (saved) {
        QCOMPARE(owner.notices[0].title, u"更新设置已保存"_s);
        QCOMPARE(owner.notices[0].message, u"后续检查将使用新的服务器地址。"_s);
        QVERIFY(!owner.notices[0].error);
    } else {
        QCOMPARE(owner.notices[0].title, u"更新设置未保存"_s);
        QCOMPARE(owner.notices[0].message, u"更新清单必须使用 HTTPS 地址。"_s);
        QVERIFY(owner.notices[0].error);
    }
    // update_address_allowed gives the same verdict as save_update_settings for every row.
    QCOMPARE(update_address_allowed(typed), saved);
}

// A blocked save still puts the new address into memory, leaves the file unchanged and reports
// 更新设置未保存, while the caption keeps its no-address text.
void TestSettingsPage::save_failure_keeps_the_values_in_memory()
{
    PagesOwner owner;
    owner.build_search();
    SettingsPage& page = owner.build_settings();
    const QByteArray before = read_file(owner.settings().path);
    block_saves(owner.settings());

    page.update_url->setText(u"https://new.example/u.json"_s);
    QVERIFY(!page.save_update_settings());
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(owner.notices[0].title, u"更新设置未保存"_s);
    QVERIFY(!owner.notices[0].message.isEmpty());
    QVERIFY(owner.notices[0].error);
    QCOMPARE(stored(owner.settings(), u"update_manifest_url"_s), u"https://new.example/u.json"_s);
    QCOMPARE(read_file(owner.settings().path), before);
    QCOMPARE(page.update_status->text(), u"尚未配置更新清单地址。"_s);
}

// check_for_updates saves only when the trimmed address differs from the stored one, refuses to
// check after a refused address, and calls check_manual when it is set.
void TestSettingsPage::check_saves_only_a_changed_address()
{
    PagesOwner owner;
    owner.build_search();
    SettingsPage& page = owner.build_settings();
    int checks = 0;
    page.check_manual = [&] { ++checks; };

    // Nothing stored, nothing typed: the check starts all the same.
    const QByteArray empty_file = read_file(owner.settings().path);
    page.check_for_updates();
    QCOMPARE(checks, 1);
    QVERIFY(owner.notices.empty());
    QCOMPARE(read_file(owner.settings().path), empty_file);

    // A changed address is saved first.
    page.update_url->setText(u" https://a.example/u.json "_s);
    page.check_for_updates();
    QCOMPARE(checks, 2);
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(owner.notices[0].title, u"更新设置已保存"_s);
    QCOMPARE(stored(owner.settings(), u"update_manifest_url"_s), u"https://a.example/u.json"_s);

    // The same address with blanks, and only the box changed: no save.
    const QByteArray saved = read_file(owner.settings().path);
    // With the address unchanged apart from blanks, toggling the box alone triggers no save: the
    // file's bytes stay as they were.
    page.auto_updates->setChecked(!page.auto_updates->isChecked());
    page.check_for_updates();
    QCOMPARE(checks, 3);
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(read_file(owner.settings().path), saved);

    // A refused address starts no check.
    page.update_url->setText(u"http://a.example/u.json"_s);
    // The http address is refused, so the check count stays at 3 and the refusal notice is added.
    page.check_for_updates();
    QCOMPARE(checks, 3);
    QCOMPARE(owner.notices.back().title, u"更新设置未保存"_s);

    // Without an update controller nothing else happens.
    page.check_manual = {};
    page.update_url->setText(u"https://a.example/u.json"_s);
    page.check_for_updates();
    QCOMPARE(owner.notices.size(), 2u);
}

// While an audit runs, change_root refuses with a notice and never opens the directory dialog.
void TestSettingsPage::change_root_refused_during_an_audit()
{
    PagesOwner owner;
    owner.add(u"2024-05-01"_s, u"活动照片"_s);
    SearchPage& search = owner.build_search();
    SettingsPage& page = owner.build_settings();
    const QString other = owner.home.filePath(u"other"_s);
    owner.fake_ui.directory_answers.enqueue(other);

    {
        // Another connection holds the index, so the audit waits for it and keeps running.
        sqlite::Connection lock(owner.archive().db);
        lock.exec(u"BEGIN EXCLUSIVE"_s);
        search.audit_archive();
        QVERIFY(search.audit_running());
        page.change_root();
        QCOMPARE(owner.notices.size(), 1u);
        QCOMPARE(owner.notices[0].title, u"正在核对"_s);
        QCOMPARE(owner.notices[0].message, u"核对结束后再切换档案库。"_s);
        QVERIFY(owner.fake_ui.of(u"existing_directory"_s).isEmpty());
        lock.exec(u"COMMIT"_s);
    }
    QTRY_VERIFY(!search.audit_running());
    QTRY_VERIFY(search.audit_button->isEnabled());
    // The queued answer was never used, so the other folder was never created.
    QVERIFY(!QFileInfo::exists(other));
}

void TestSettingsPage::change_root_cancelled_or_failing()
{
    PagesOwner owner;
    owner.add(u"2024-05-01"_s, u"活动照片"_s);
    SearchPage& search = owner.build_search();
    SettingsPage& page = owner.build_settings();
    search.refresh_search();
    const QString root = owner.archive().root;
    const QString label = page.root_label->text();
    const QByteArray file = read_file(owner.settings().path);
    const QString stored_root = stored(owner.settings(), u"archive_root"_s);

    // Checks every place a switch would touch: the archive root, the label, the stored value, the
    // file's bytes and the listed records.
    auto unchanged = [&] {
        QCOMPARE(owner.archive().root, root);
        QCOMPARE(page.root_label->text(), label);
        QCOMPARE(stored(owner.settings(), u"archive_root"_s), stored_root);
        QCOMPARE(read_file(owner.settings().path), file);
        QCOMPARE(search.records().size(), 1u);
    };

    // No answer is queued, so the dialog is cancelled; the call is recorded with its title and the
    // window as parent, and no notice follows.
    page.change_root();  // cancelled
    const QList<FakeUi::Call> asked = owner.fake_ui.of(u"existing_directory"_s);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, u"选择档案库（旧文件不会搬移）"_s);
    QCOMPARE(asked[0].content, QString());
    QCOMPARE(asked[0].parent, &owner.window);
    QVERIFY(owner.notices.empty());
    unchanged();

    // A file stands where the folder should be: the archive cannot be opened.
    const QString blocked = owner.home.filePath(u"blocked"_s);
    QFile block(blocked);
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();
    owner.fake_ui.directory_answers.enqueue(blocked + u"/archive"_s);
    page.change_root();
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(owner.notices[0].title, u"无法打开档案库"_s);
    QVERIFY(!owner.notices[0].message.isEmpty());
    QVERIFY(owner.notices[0].error);
    unchanged();

    // The new archive opens but the settings cannot be saved: the window keeps the old one, and so does the
    // settings data, so that no later save switches the root.
    block_saves(owner.settings());
    owner.fake_ui.directory_answers.enqueue(owner.home.filePath(u"second"_s));
    page.change_root();
    QCOMPARE(owner.notices.size(), 2u);
    QCOMPARE(owner.notices[1].title, u"无法打开档案库"_s);
    unchanged();
}

void TestSettingsPage::change_root_succeeds()
{
    PagesOwner owner;
    owner.add(u"2024-05-01"_s, u"活动照片"_s);
    SearchPage& search = owner.build_search();
    SettingsPage& page = owner.build_settings();
    search.refresh_search();
    // The spy counts the refresh that follows the audit; after it, the 正常 filter lists the one
    // record.
    QSignalSpy audited(&search, &SearchPage::refreshed);
    search.audit_archive();
    QTRY_COMPARE(audited.count(), 1);
    search.status_filter->setCurrentText(u"正常"_s);
    QCOMPARE(search.records().size(), 1u);

    // Another archive with its own records.
    const QString chosen = owner.home.filePath(u"新档案"_s);
    {
        // The other archive lives in its own scope, so that Archive object is gone before the
        // switch opens the folder; both records come from the same image.
        Archive other(chosen);
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString source = owner.home.filePath(u"red.png"_s);
        QVERIFY(image.save(source));
        QVERIFY(other.add(source, u"2023-03-03"_s, u"活动照片"_s, u"活动照片"_s));
        QVERIFY(other.add(source, u"2023-03-04"_s, u"活动照片"_s, u"活动照片"_s));
    }
    owner.fake_ui.directory_answers.enqueue(chosen);
    page.change_root();

    QVERIFY(owner.notices.empty());
    // The archive root is the resolved path, while the label and the stored value keep the path as
    // chosen.
    QCOMPARE(owner.archive().root, files::resolve(chosen));
    QCOMPARE(page.root_label->text(), chosen);
    // The switch clears the audit status, resets the status filter, asks for a new audit and
    // refreshes the rows, newest first and 未核对.
    QVERIFY(search.audit_status().isEmpty());
    QCOMPARE(search.status_filter->currentIndex(), 0);
    QCOMPARE(search.audit_summary->text(), u"已切换档案库，请重新核对。"_s);
    QCOMPARE(search.records().size(), 2u);
    QCOMPARE(search.table->rowCount(), 2);
    QCOMPARE(search.records()[0].day, u"2023-03-04"_s);
    QCOMPARE(search.table->model()->index(0, 5).data().toString(), u"未核对"_s);
    QCOMPARE(stored(owner.settings(), u"archive_root"_s), chosen);
    QCOMPARE(on_disk(owner.settings()).value(u"archive_root").to_string(), chosen);
}

// The settings file names the new root but its folder could not be synced: the switch stands (the window and the
// file agree), and the user hears that the setting may not survive a power cut.
void TestSettingsPage::change_root_saved_but_not_confirmed()
{
#ifndef Q_OS_LINUX
    QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
    PagesOwner owner;
    owner.build_search();
    SettingsPage& page = owner.build_settings();
    const QString chosen = owner.home.filePath(u"新档案"_s);
    QVERIFY(QDir().mkpath(chosen));  // made already: the only sync of the settings folder is the save's
    const QString home = QFileInfo(owner.settings().path).canonicalPath();
    // Folder syncs under the settings folder's canonical path are made to fail; without the
    // preloaded recorder the slot skips.
    if (!test::fail_folder_sync(home)) QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
    owner.fake_ui.directory_answers.enqueue(chosen);
    page.change_root();
    // Clearing the failures before the checks lets the later file reads work normally.
    test::set_fs_failures("");
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(owner.notices[0].title, u"档案库已切换"_s);
    QVERIFY(owner.notices[0].error);
    // The switch stands, but one error notice titled 档案库已切换 says the settings file may not last.
    QCOMPARE(owner.notices[0].message, test::not_lasting(owner.settings().path));
    QCOMPARE(owner.archive().root, files::resolve(chosen));
    QCOMPARE(page.root_label->text(), chosen);
    QCOMPARE(stored(owner.settings(), u"archive_root"_s), chosen);
    QCOMPARE(on_disk(owner.settings()).value(u"archive_root").to_string(), chosen);
#endif
}

void TestSettingsPage::change_root_over_unconfirmed_folder_syncs_data()
{
#ifdef Q_OS_LINUX
    // Rows are added only on Linux; elsewhere the slot itself skips.
    test::add_folder_sync_answers();
#endif
}

// A new archive root is made, its index prepared and the settings saved: a file system that cannot sync folders
// stops none of it, and a sync that fails after its change is made only adds the warning, once, to the switch.
void TestSettingsPage::change_root_over_unconfirmed_folder_syncs()
{
#ifndef Q_OS_LINUX
    QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
    QFETCH(int, error);
    QFETCH(bool, warned);
    PagesOwner owner;
    owner.build_search();
    SettingsPage& page = owner.build_settings();
    const QString chosen = owner.home.filePath(u"新档案"_s);  // made by the switch
    // Every folder sync is answered with the row's error.
    if (!test::answer_every_folder_sync(error))
        QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
    owner.fake_ui.directory_answers.enqueue(chosen);
    page.change_root();
    test::set_fs_failures("");
    QCOMPARE(owner.notices.size(), warned ? 1u : 0u);
    if (warned) {
        QCOMPARE(owner.notices[0].title, u"档案库已切换"_s);
        QVERIFY(owner.notices[0].error);
        // Several syncs may fail, but only one notice appears, naming the resolved root, the first
        // change made.
        QCOMPARE(owner.notices[0].message, test::not_lasting(files::resolve(chosen)));  // the first change: the root
    }
    QCOMPARE(owner.archive().root, files::resolve(chosen));
    // The new archive's database exists and holds no records.
    QVERIFY(QFile::exists(owner.archive().db));
    QVERIFY(owner.archive().search().empty());
    QCOMPARE(page.root_label->text(), chosen);
    QCOMPARE(on_disk(owner.settings()).value(u"archive_root").to_string(), chosen);
#endif
}

void TestSettingsPage::update_and_theme_saved_but_not_confirmed_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("title");
    QTest::newRow("update settings") << u"update settings"_s << u"更新设置已保存"_s;
    QTest::newRow("theme") << u"theme"_s << u"设置已保存"_s;
}

// The settings file holds the change but its folder could not be synced: the change stands, on the page and in the
// file, and the user hears, once, that it may not survive a power cut; it is not reported as a failed save.
void TestSettingsPage::update_and_theme_saved_but_not_confirmed()
{
#ifndef Q_OS_LINUX
    QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
    QFETCH(QString, change);
    QFETCH(QString, title);
    PagesOwner owner;
    owner.build_search();
    SettingsPage& page = owner.build_settings();
    const QString address = u"https://updates.example.invalid/tamsel.json"_s;
    if (!test::fail_folder_sync(QFileInfo(owner.settings().path).canonicalPath()))
        QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
    if (change == u"theme") {
        // A theme change saves at once on the index change, while the update settings are saved
        // through save_update_settings, which still returns true.
        page.theme->setCurrentIndex(1);
    } else {
        page.update_url->setText(address);
        page.auto_updates->setChecked(false);
        QVERIFY(page.save_update_settings());
    }
    test::set_fs_failures("");
    // Exactly one notice with the error flag, under the success title rather than a not-saved one.
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(owner.notices[0].title, title);
    QVERIFY(owner.notices[0].error);
    QCOMPARE(owner.notices[0].message, test::not_lasting(owner.settings().path));
    const json::Object disk = on_disk(owner.settings());
    if (change == u"theme") {
        QCOMPARE(fluent::theme(), fluent::Theme::DARK);
        QCOMPARE(disk.value(u"theme").to_string(), u"dark"_s);
    } else {
        QCOMPARE(page.update_status->text(), u"更新设置已保存。"_s);
        QCOMPARE(disk.value(u"update_manifest_url").to_string(), address);
        QVERIFY(disk.value(u"auto_check_updates").is_bool() && !disk.value(u"auto_check_updates").to_bool());
    }
#endif
}

void TestSettingsPage::theme_is_applied_and_stored()
{
    PagesOwner owner;
    owner.build_search();
    SettingsPage& page = owner.build_settings();

    // Each index change applies the theme at once and writes it to the file.
    page.theme->setCurrentIndex(1);
    QCOMPARE(fluent::theme(), fluent::Theme::DARK);
    QCOMPARE(on_disk(owner.settings()).value(u"theme").to_string(), u"dark"_s);
    page.theme->setCurrentIndex(0);
    QCOMPARE(fluent::theme(), fluent::Theme::LIGHT);
    QCOMPARE(on_disk(owner.settings()).value(u"theme").to_string(), u"light"_s);
    QVERIFY(owner.notices.empty());

    // A failed save is shown; the theme stays applied and stored in memory.
    block_saves(owner.settings());
    // With saves blocked, the theme is still applied and held in memory as dark, the file keeps
    // light, and one 设置未保存 notice is shown.
    page.theme->setCurrentIndex(1);
    QCOMPARE(fluent::theme(), fluent::Theme::DARK);
    QCOMPARE(stored(owner.settings(), u"theme"_s), u"dark"_s);
    QCOMPARE(on_disk(owner.settings()).value(u"theme").to_string(), u"light"_s);
    QCOMPARE(owner.notices.size(), 1u);
    QCOMPARE(owner.notices[0].title, u"设置未保存"_s);
    QVERIFY(!owner.notices[0].message.isEmpty());
    QVERIFY(owner.notices[0].error);
}

void TestSettingsPage::settings_home_opens()
{
    PagesOwner owner;
    owner.build_search();
    SettingsPage& page = owner.build_settings();
    // The settings home folder is opened as a local-file URL through the fake UI, with no notice.
    page.open_settings_home();
    const QList<FakeUi::Call> opened = owner.fake_ui.of(u"open_url"_s);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].url, QUrl::fromLocalFile(owner.settings().home));
    QVERIFY(owner.notices.empty());
}

QTEST_MAIN(TestSettingsPage)
#include "test_settings_page.moc"
