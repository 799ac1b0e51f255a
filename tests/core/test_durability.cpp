// What survives a power cut, read from the file-system calls of a helper process (durability_child) that runs with a
// recorder preloaded: a name lasts only once its folder is synced after it changed. The recorder also makes chosen
// calls fail, as a read-only disk or a failing folder sync would.

#include "core/archive.h"
#include "core/error.h"
#include "core/files.h"
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace tamsel;
using namespace Qt::StringLiterals;

namespace {

const QString PHOTO_FOLDER = u"2026/三项竞赛/20260314_三项竞赛/01_原始材料"_s;

struct Run {
    QString output;     // "ok", or "<error kind>\t<text>"
    QStringList calls;  // "<call>\t<path>", in order
};

// Runs the helper with the recorder; `fail` holds the recorder's failure rules, `plant` a name another writer takes
// just before a rename to it.
Run run_child(const QStringList& args, const QString& fail = {}, const QString& plant = {})
{
    QTemporaryDir logs;
    const QString log = logs.filePath(u"calls.log"_s);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LD_PRELOAD"_s, QStringLiteral(FS_SHIM));
    env.insert(u"TAMSEL_FS_LOG"_s, log);
    env.insert(u"TAMSEL_FS_FAIL"_s, fail);
    env.insert(u"TAMSEL_FS_PLANT"_s, plant);
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(DURABILITY_CHILD), args);
    Run run;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        run.output = u"(did not finish)"_s;
        return run;
    }
    run.output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    if (child.exitStatus() != QProcess::NormalExit)
        run.output += u"(crashed) "_s + QString::fromUtf8(child.readAllStandardError());
    QFile file(log);
    if (file.open(QIODevice::ReadOnly))
        run.calls = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

QString call(const char* name, const QString& path)
{
    return QString::fromLatin1(name) + u'\t' + path;
}

QString parent_of(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// Writes `bytes` to `path`, creating its folder.
bool put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(parent_of(path));
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray get(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString not_durable(int error, const QString& path)
{
    return u"NotDurableError\t已保存，但未能确认已写入磁盘，断电后可能丢失（"_s + files::system_error_text(error) +
           u"）："_s + QDir::toNativeSeparators(path);
}

}  // namespace

class TestDurability final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void commit_syncs_the_folder_after_the_journal_data();
    void commit_syncs_the_folder_after_the_journal();
    void new_folders_last_before_the_row();
    void failed_copy_names_the_folder_data();
    void failed_copy_names_the_folder();
    void folder_sync_refused_counts_as_done_data();
    void folder_sync_refused_counts_as_done();
    void unconfirmed_new_folder_is_made_anew();
    void failed_sync_after_the_change_data();
    void failed_sync_after_the_change();
    void last_resort_rename_never_replaces_data();
    void last_resort_rename_never_replaces();

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    QString dir_;  // resolved, as the recorder sees it
};

void TestDurability::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    dir_ = QFileInfo(tmp_->path()).canonicalFilePath();
}

void TestDurability::commit_syncs_the_folder_after_the_journal_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a table and a row through the helper") << u"commit"_s;
    QTest::newRow("a photo archived into a new archive") << u"add"_s;
}

// A commit deletes its rollback journal; unless the folder is synced after that, a power cut brings the journal back
// and the next open rolls the commit back. Every deletion of the journal is followed by a sync of its folder before
// the call that committed returns: SQLite's own folder sync at the next transaction comes too late (a schema
// statement commits on its own, and the program may go on to report it saved or end).
void TestDurability::commit_syncs_the_folder_after_the_journal()
{
    QFETCH(QString, what);
    QString db;
    Run run;
    if (what == u"commit") {
        db = dir_ + u"/data.sqlite3"_s;
        run = run_child({what, db});
    } else {
        const QString root = dir_ + u"/root"_s;
        db = root + u'/' + INDEX_FILE_NAME;
        QVERIFY(put(dir_ + u"/a.jpg"_s, "photo"));
        run = run_child({what, root, dir_ + u"/a.jpg"_s});
    }
    QCOMPARE(run.output, u"ok"_s);
    const QString unlinked = call("unlink", db + u"-journal"_s);
    const QString synced = call("fsync", parent_of(db));
    QVERIFY2(run.calls.contains(unlinked), qPrintable(run.calls.join(u'\n')));
    for (qsizetype i = 0; i < run.calls.size(); ++i) {
        if (run.calls[i] != unlinked) continue;
        const qsizetype sync = run.calls.indexOf(synced, i + 1);
        const qsizetype next = run.calls.indexOf(unlinked, i + 1);
        qsizetype returned = i + 1;
        while (returned < run.calls.size() && !run.calls[returned].startsWith(u"returned\t"_s)) ++returned;
        QVERIFY2(sync > i && (next < 0 || sync < next) && sync < returned,
                 qPrintable(u"no folder sync after line %1 before the call returned:\n"_s.arg(i + 1) +
                            run.calls.join(u'\n')));
    }
}

// The folders of a new archive and of a new day are made lasting (each parent synced once it holds the new name)
// before the row that names the photo inside them commits.
void TestDurability::new_folders_last_before_the_row()
{
    const QString root = dir_ + u"/new/root"_s;
    QVERIFY(put(dir_ + u"/a.jpg"_s, "photo"));
    const Run run = run_child({u"add"_s, root, dir_ + u"/a.jpg"_s});
    QCOMPARE(run.output, u"ok"_s);
    const qsizetype committed = run.calls.lastIndexOf(call("unlink", root + u'/' + INDEX_FILE_NAME + u"-journal"_s));
    QVERIFY(committed > 0);
    QStringList made;
    for (qsizetype i = 0; i < run.calls.size(); ++i) {
        if (!run.calls[i].startsWith(u"mkdir\t"_s)) continue;
        const QString folder = run.calls[i].mid(6);
        if (!files::is_inside(folder, dir_)) continue;
        made.append(folder.mid(dir_.size() + 1));
        const qsizetype sync = run.calls.indexOf(call("fsync", parent_of(folder)), i + 1);
        QVERIFY2(sync > i && sync < committed, qPrintable(u"parent of "_s + folder + u" not synced in time:\n"_s +
                                                          run.calls.join(u'\n')));
    }
    const QStringList expected{u"new"_s,
                               u"new/root"_s,
                               u"new/root/2026"_s,
                               u"new/root/2026/三项竞赛"_s,
                               u"new/root/2026/三项竞赛/20260314_三项竞赛"_s,
                               u"new/root/"_s + PHOTO_FOLDER};
    QCOMPARE(made, expected);
}

void TestDurability::failed_copy_names_the_folder_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only disk") << EROFS << u"FileError"_s;
    // Another import removed the new folder, empty, when its name could not be confirmed.
    QTest::newRow("the folder gone meanwhile") << ENOENT << u"MissingFileError"_s;
}

// A copy into a folder that cannot take it fails cleanly, naming the folder, never the hidden temporary.
void TestDurability::failed_copy_names_the_folder()
{
    QFETCH(int, error);
    QFETCH(QString, kind);
    const QString root = dir_ + u"/root"_s;
    QVERIFY(put(dir_ + u"/a.jpg"_s, "photo"));
    const Run run = run_child({u"add"_s, root, dir_ + u"/a.jpg"_s}, u"create:.part:%1"_s.arg(error));
    const QString folder = root + u'/' + PHOTO_FOLDER;
    QCOMPARE(run.output, kind + u'\t' + files::system_error_text(error) + u": "_s + QDir::toNativeSeparators(folder));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(Archive(root).search().empty());
}

void TestDurability::folder_sync_refused_counts_as_done_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("error");
    for (const int error : {EINVAL, EOPNOTSUPP}) {
        const QString name = files::system_error_text(error);
        QTest::addRow("a table and a row, %s", qPrintable(name)) << u"commit"_s << error;
        QTest::addRow("a photo into a new archive, %s", qPrintable(name)) << u"add"_s << error;
        QTest::addRow("first settings, %s", qPrintable(name)) << u"settings"_s << error;
    }
}

// Some file systems answer every folder sync with a refusal that means they cannot sync folders (shared folders of
// virtual machines, FUSE): that is no failure, as SQLite counts it for its own folder syncs.
void TestDurability::folder_sync_refused_counts_as_done()
{
    QFETCH(QString, what);
    QFETCH(int, error);
    const QString fail = u"fsync-dir::%1"_s.arg(error);
    const QString target = dir_ + u"/new/target"_s;
    QVERIFY(put(dir_ + u"/a.jpg"_s, "photo"));
    const Run run = what == u"add" ? run_child({what, target, dir_ + u"/a.jpg"_s}, fail)
                                   : run_child({what, what == u"commit" ? dir_ + u"/data.sqlite3"_s : target}, fail);
    QCOMPARE(run.output, u"ok"_s);
    if (what == u"add") QCOMPARE(Archive(target).search().size(), size_t(1));
    if (what == u"settings") QCOMPARE(Settings(target).data.value(u"theme").to_string(), u"dark"_s);
}

// The folders of a new day cannot be made lasting (the sync of the root fails): they are removed again, the photo
// fails naming the first new folder (not the root) and leaves no copy and no row; the next import makes the folders
// and syncs them anew.
void TestDurability::unconfirmed_new_folder_is_made_anew()
{
    const QString root = dir_ + u"/root"_s;
    const Archive archive(root);
    QVERIFY(put(dir_ + u"/a.jpg"_s, "photo"));
    const Run failed = run_child({u"add"_s, root, dir_ + u"/a.jpg"_s}, u"fsync-dir:=%1:%2"_s.arg(root).arg(EIO));
    QCOMPARE(failed.output,
             u"FileError\t"_s + files::system_error_text(EIO) + u": "_s + QDir::toNativeSeparators(root + u"/2026"_s));
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{INDEX_FILE_NAME.toString()});
    QVERIFY(archive.search().empty());
    QCOMPARE(get(dir_ + u"/a.jpg"_s), QByteArray("photo"));

    const Run again = run_child({u"add"_s, root, dir_ + u"/a.jpg"_s});
    QCOMPARE(again.output, u"ok"_s);
    const qsizetype made = again.calls.indexOf(call("mkdir", root + u"/2026"_s));
    QVERIFY2(made >= 0 && again.calls.indexOf(call("fsync", root), made) > made, qPrintable(again.calls.join(u'\n')));
    QCOMPARE(archive.search().size(), size_t(1));
}

void TestDurability::failed_sync_after_the_change_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("export") << u"replace"_s;
    QTest::newRow("settings") << u"settings"_s;
    QTest::newRow("archived photo") << u"add"_s;
}

// The change is made but its folder cannot be synced: the user is told it is in place but may not survive a power
// cut, never that it failed; and what is in place stays (an archived photo keeps its copy, which its row names).
void TestDurability::failed_sync_after_the_change()
{
    QFETCH(QString, what);
    const QString fail = u"fsync-dir:=%1:%2"_s;
    if (what == u"replace") {
        const QString target = dir_ + u"/导出.csv"_s;
        QVERIFY(put(target, "old"));
        const Run run = run_child({what, target, u"new"_s}, fail.arg(dir_).arg(EIO));
        QCOMPARE(run.output, not_durable(EIO, target));
        QCOMPARE(get(target), QByteArray("new"));
        QCOMPARE(QDir(dir_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"导出.csv"_s});
    } else if (what == u"settings") {
        const QString home = dir_ + u"/home"_s;
        { const Settings first(home); }  // a complete file, so the helper only saves
        const Run run = run_child({what, home}, fail.arg(home).arg(EIO));
        QCOMPARE(run.output, not_durable(EIO, home + u"/settings.json"_s));
        QCOMPARE(Settings(home).data.value(u"theme").to_string(), u"dark"_s);
    } else {
        // The day's folders exist already: the root's only sync is the one after the commit.
        const QString root = dir_ + u"/root"_s;
        const Archive archive(root);
        QVERIFY(put(dir_ + u"/a.jpg"_s, "first photo") && put(dir_ + u"/b.jpg"_s, "second photo"));
        QVERIFY(archive.add(dir_ + u"/a.jpg"_s, u"2026-03-14"_s, u"三项竞赛"_s, u"检查照片"_s));
        const Run run = run_child({what, root, dir_ + u"/b.jpg"_s}, fail.arg(root).arg(EIO));
        QCOMPARE(run.output, not_durable(EIO, archive.db));
        const std::vector<PhotoRecord> records = archive.search();
        QCOMPARE(records.size(), size_t(2));
        for (const PhotoRecord& r : records) QCOMPARE(archive.file_status(r.path), STATUS_OK.toString());
    }
}

void TestDurability::last_resort_rename_never_replaces_data()
{
    QTest::addColumn<QString>("there");  // what stands at the new name
    QTest::newRow("nothing") << u"nothing"_s;
    QTest::newRow("a file") << u"a file"_s;
    QTest::newRow("a dangling link") << u"a dangling link"_s;
    QTest::newRow("a file made by another writer at the last moment") << u"a racing writer"_s;
}

// Where neither an exclusive rename nor a hard link works (FAT, some network shares), a copy takes its name only if
// nothing stands there, and never replaces what does.
void TestDurability::last_resort_rename_never_replaces()
{
    QFETCH(QString, there);
    const QString from = dir_ + u"/.copy.part"_s;
    const QString to = dir_ + u"/照片.jpg"_s;
    if (there == u"a file") QVERIFY(put(to, "old"));
    if (there == u"a dangling link") QVERIFY(QFile::link(dir_ + u"/gone"_s, to));
    const Run run = run_child({u"rename"_s, from, to}, u"renameat2::%1;link::%2"_s.arg(EINVAL).arg(EPERM),
                              there == u"a racing writer" ? to : QString());
    if (there == u"a racing writer") {
        // The other writer finds the name taken by the copy's claim, or else keeps its file: nothing is replaced.
        if (run.calls.contains(call("planted", to))) {
            QCOMPARE(get(to), QByteArray("planted"));
        } else {
            QVERIFY2(run.calls.contains(call("plant-refused", to)), qPrintable(run.calls.join(u'\n')));
            QCOMPARE(run.output, u"ok"_s);
            QCOMPARE(get(to), QByteArray("new"));
        }
        return;
    }
    if (there == u"nothing") {
        QCOMPARE(run.output, u"ok"_s);
        QVERIFY2(run.calls.contains(call("rename", to)), qPrintable(run.calls.join(u'\n')));
        QCOMPARE(get(to), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(from));
        return;
    }
    QCOMPARE(run.output, u"FileError\t"_s + files::system_error_text(EEXIST) + u": "_s + QDir::toNativeSeparators(to));
    QCOMPARE(get(from), QByteArray("new"));
    if (there == u"a file") QCOMPARE(get(to), QByteArray("old"));
    if (there == u"a dangling link") QCOMPARE(QFile::symLinkTarget(to), dir_ + u"/gone"_s);
}

QTEST_GUILESS_MAIN(TestDurability)
#include "test_durability.moc"
