#include "core/files.h"
#include "core/owned_file.h"
#include "platform/platform.h"

#include "../support/no_throw.h"
#include "../support/size_limit.h"
#ifdef Q_OS_LINUX
#include "../support/unsynced.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <ios>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace tamsel;

Q_DECLARE_METATYPE(std::error_code)

namespace {

void put(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

QByteArray get(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestFiles final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void resolve();
    void make_dirs();
    void make_dirs_when_a_new_name_is_unconfirmed_data();
    void make_dirs_when_a_new_name_is_unconfirmed();
    void status();
    void system_errors();
    void texts_with_paths_data();
    void texts_with_paths();
    void replace_errors_name_the_held_file_data();
    void replace_errors_name_the_held_file();
    void is_inside_data();
    void is_inside();
    void is_inside_through_links();
    void write_atomic_replaces();
    void write_atomic_failures_data();
    void write_atomic_failures();
    void write_new();
    void replace_file();
    void owned_file_never_renamed_over_a_name();
    void owned_file_kept_while_open();
    void atomic_replace();
    void atomic_replace_names_the_target();
    void atomic_replace_through_links_data();
    void atomic_replace_through_links();
    void atomic_replace_keeps_permissions_data();
    void atomic_replace_keeps_permissions();
    void atomic_replace_never_writes_through_its_temporary();
    void owned_file_errors_name_what_the_user_knows();
    void temp_names_fit_data();
    void temp_names_fit();
    void check_room();

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    QString root_;
};

void TestFiles::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    // The temporary folder itself may lie behind a link (macOS /tmp); work in its resolved form.
    root_ = QFileInfo(tmp_->path()).canonicalFilePath();
}

void TestFiles::resolve()
{
    QVERIFY(QDir().mkpath(root_ + u"/real/sub"_s));
    QVERIFY(QFile::link(root_ + u"/real"_s, root_ + u"/link"_s));

    // Links are resolved in the existing part; missing last parts are kept; ".." is folded.
    QCOMPARE(files::resolve(root_ + u"/link/sub"_s), root_ + u"/real/sub"_s);
    QCOMPARE(files::resolve(root_ + u"/link/新/档案"_s), root_ + u"/real/新/档案"_s);
    QCOMPARE(files::resolve(root_ + u"/link/x/../sub/."_s), root_ + u"/real/sub"_s);
    QCOMPARE(files::resolve(root_ + u"/real/sub/"_s), root_ + u"/real/sub"_s);

    // Relative paths are taken from the current folder.
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root_ + u"/link"_s));
    const QString relative = files::resolve(u"sub/照片"_s);
    QVERIFY(QDir::setCurrent(saved));
    QCOMPARE(relative, root_ + u"/real/sub/照片"_s);
    QCOMPARE(files::resolve(QString()), QString());
}

void TestFiles::make_dirs()
{
    const QString deep = root_ + u"/a/b/中文 c"_s;
    files::make_dirs(deep);
    QVERIFY(QFileInfo(deep).isDir());
    files::make_dirs(deep);  // existing folder: fine

    put(root_ + u"/blocker"_s, "x");
    try {
        files::make_dirs(root_ + u"/blocker"_s);
        QFAIL("a file in the way was accepted");
    } catch (const FileError& e) {
        QVERIFY2(e.message().endsWith(u": "_s + root_ + u"/blocker"_s), qPrintable(e.message()));
    }
    // The error names what stands in the way, not the folder asked for.
    for (const QString& below : {u"/blocker/below"_s, u"/blocker/below/deeper"_s}) {
        try {
            files::make_dirs(root_ + below);
            QFAIL("a file in the way of a parent was accepted");
        } catch (const FileError& e) {
            QCOMPARE(e.message(), u"Not a directory: "_s + QDir::toNativeSeparators(root_ + u"/blocker"_s));
        }
    }
    QCOMPARE(get(root_ + u"/blocker"_s), QByteArray("x"));
    QCOMPARE(entries(root_), (QStringList{u"a"_s, u"blocker"_s}));
    // A link to a folder is a folder on the way.
    QVERIFY(QFile::link(root_ + u"/a"_s, root_ + u"/to_a"_s));
    files::make_dirs(root_ + u"/to_a/x/y"_s);
    QVERIFY(QFileInfo(root_ + u"/a/x/y"_s).isDir());
}

void TestFiles::make_dirs_when_a_new_name_is_unconfirmed_data()
{
    QTest::addColumn<int>("error");     // what the sync of the existing folder answers
    QTest::addColumn<bool>("remove");   // Unsynced::Remove, else Keep
    QTest::addColumn<QString>("kind");  // "" (made), "NotDurableError", "FileError"
    QTest::newRow("cannot sync folders (EINVAL): made") << EINVAL << false << QString();
    QTest::newRow("cannot sync folders (EOPNOTSUPP): made") << EOPNOTSUPP << false << QString();
    QTest::newRow("cannot sync folders, removal asked: made") << EINVAL << true << QString();
    QTest::newRow("failing disk (EIO): made, not confirmed") << EIO << false << u"NotDurableError"_s;
    QTest::newRow("failing disk (EIO), removal asked: nothing made") << EIO << true << u"FileError"_s;
}

// A file system that cannot sync folders makes folders that count as made; a failing sync leaves them unconfirmed
// (or removes them again, when asked), and the error names the new folder, never the existing one whose sync failed.
void TestFiles::make_dirs_when_a_new_name_is_unconfirmed()
{
#ifndef Q_OS_LINUX
    QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
    QFETCH(int, error);
    QFETCH(bool, remove);
    QFETCH(QString, kind);
    const QString deep = root_ + u"/新/b/c"_s;
    if (!test::set_fs_failures(qPrintable(u"fsync-dir:=%1:%2"_s.arg(root_).arg(error))))
        QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
    QString raised;
    QString text;
    try {
        files::make_dirs(deep, remove ? files::Unsynced::Remove : files::Unsynced::Keep);
    } catch (const NotDurableError& e) {
        raised = u"NotDurableError"_s;
        text = e.message();
    } catch (const FileError& e) {
        raised = u"FileError"_s;
        text = e.message();
    }
    test::set_fs_failures("");
    QCOMPARE(raised, kind);
    const QString named = QDir::toNativeSeparators(root_ + u"/新"_s);
    if (kind == u"NotDurableError"_s) QCOMPARE(text, test::not_lasting(root_ + u"/新"_s));
    if (kind == u"FileError"_s) QCOMPARE(text, files::system_error_text(EIO) + u": "_s + named);
    QCOMPARE(QFileInfo(deep).isDir(), kind != u"FileError"_s);
    QCOMPARE(entries(root_), kind == u"FileError"_s ? QStringList() : QStringList{u"新"_s});
#endif
}

void TestFiles::status()
{
    put(root_ + u"/f"_s, "x");
    QVERIFY(QDir().mkdir(root_ + u"/d"_s));
    QVERIFY(QFile::link(root_ + u"/f"_s, root_ + u"/lf"_s));
    QVERIFY(QFile::link(root_ + u"/gone"_s, root_ + u"/dangling"_s));
    QVERIFY(::mkfifo(QFile::encodeName(root_ + u"/fifo"_s).constData(), 0600) == 0);

    QCOMPARE(files::status(root_ + u"/f"_s), files::Kind::File);
    QCOMPARE(files::status(root_ + u"/d"_s), files::Kind::Directory);
    QCOMPARE(files::status(root_ + u"/lf"_s), files::Kind::File);
    QCOMPARE(files::status(root_ + u"/fifo"_s), files::Kind::Other);
    QCOMPARE(files::status(root_ + u"/missing"_s), files::Kind::Missing);
    QCOMPARE(files::status(root_ + u"/dangling"_s), files::Kind::Missing);
    QCOMPARE(files::status(root_ + u"/f/below"_s), files::Kind::Missing);  // a file as a parent

    // A failure other than "missing" is an error, not a missing file.
    const QString too_long = root_ + u"/"_s + QString(300, u'x');
    QVERIFY_THROWS_EXCEPTION(FileError, files::status(too_long));
    try {
        files::status(too_long);
    } catch (const MissingFileError&) {
        QFAIL("a name too long was reported as missing");
    } catch (const FileError&) {
    }
}

void TestFiles::system_errors()
{
    QCOMPARE(files::system_error_text(ENOENT), u"No such file or directory"_s);
    try {
        files::throw_system_error(ENOENT, u"/x/照片.jpg"_s);
    } catch (const MissingFileError& e) {
        QCOMPARE(e.message(), u"No such file or directory: /x/照片.jpg"_s);
    }
    QVERIFY_THROWS_EXCEPTION(MissingFileError, files::throw_system_error(ENOTDIR, u"/x"_s));
    // An error code is read by its own category: a stream error is no errno of the same number.
    const std::error_code stream = std::make_error_code(std::io_errc::stream);
    try {
        files::throw_system_error(stream, u"/x"_s);
    } catch (const MissingFileError&) {
        QFAIL("a stream error reported as missing");
    } catch (const FileError& e) {
        QCOMPARE(e.message(), QString::fromStdString(stream.message()) + u": /x"_s);
    }
    QVERIFY_THROWS_EXCEPTION(MissingFileError,
                             files::throw_system_error(std::error_code(ENOENT, std::system_category()), u"/x"_s));
    // A file another program keeps open through a replacement's retries (Windows): the program's own words.
    try {
        files::throw_system_error(platform::in_use_error(), u"/x/汇总.xlsx"_s);
    } catch (const MissingFileError&) {
        QFAIL("a held file reported as missing");
    } catch (const FileError& e) {
        QCOMPARE(e.message(), u"文件正被其他程序打开，请关闭后重试："_s + QDir::toNativeSeparators(u"/x/汇总.xlsx"_s));
    }
    try {
        files::throw_system_error(EACCES, u"/x"_s);
    } catch (const MissingFileError&) {
        QFAIL("access denied reported as missing");
    } catch (const FileError& e) {
        QCOMPARE(e.message(), u"Permission denied: /x"_s);
    }

    try {
        files::read_all(root_ + u"/none"_s);
        QFAIL("missing file read");
    } catch (const MissingFileError& e) {
        QCOMPARE(e.message(), u"No such file or directory: "_s + root_ + u"/none"_s);
    }
    QVERIFY_THROWS_EXCEPTION(FileError, files::read_all(root_));
    put(root_ + u"/r"_s, QByteArray("a\0b", 3));
    QCOMPARE(files::read_all(root_ + u"/r"_s), QByteArray("a\0b", 3));
}

void TestFiles::texts_with_paths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString path = QDir::toNativeSeparators(u"/x/汇总.xlsx"_s);
    QTest::newRow("errno text") << u"Permission denied"_s << u"Permission denied: "_s + path;
    // Windows' texts close with a full stop; no colon follows it.
    QTest::newRow("Chinese full stop") << u"拒绝访问。"_s << u"拒绝访问。"_s + path;
    QTest::newRow("full stop") << u"Access is denied."_s << u"Access is denied. "_s + path;
    QTest::newRow("full stop inside") << u"Error 5. Retry"_s << u"Error 5. Retry: "_s + path;
    QTest::newRow("empty") << QString() << u": "_s + path;
}

void TestFiles::texts_with_paths()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(files::with_path(text, u"/x/汇总.xlsx"_s), shown);
}

void TestFiles::replace_errors_name_the_held_file_data()
{
    QTest::addColumn<std::error_code>("error");
    QTest::addColumn<QString>("shown");
    const QString held = u"文件正被其他程序打开，请关闭后重试："_s;
    QTest::newRow("target held") << platform::in_use_error() << held + QDir::toNativeSeparators(u"/x/汇总.xlsx"_s);
    // A scanner or a sync client holding our temporary: the user can only find it by its own name.
    QTest::newRow("temporary held") << platform::in_use_error(true)
                                    << held + QDir::toNativeSeparators(u"/x/.汇总.xlsx.0123.tmp"_s);
    QTest::newRow("refused") << platform::errno_error(EACCES) << u"Permission denied: /x/汇总.xlsx"_s;
    QTest::newRow("temporary missing") << platform::errno_error(ENOENT) << u"No such file or directory: /x/汇总.xlsx"_s;
}

void TestFiles::replace_errors_name_the_held_file()
{
    QFETCH(std::error_code, error);
    QFETCH(QString, shown);
    try {
        files::throw_replace_error(error, u"/x/.汇总.xlsx.0123.tmp"_s, u"/x/汇总.xlsx"_s);
    } catch (const FileError& e) {
        QCOMPARE(e.message(), shown);
        return;
    }
    QFAIL("nothing thrown");
}

void TestFiles::is_inside_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("inside");
    QTest::newRow("same") << u"/a/b"_s << u"/a/b"_s << true;
    QTest::newRow("child") << u"/a/b/c.jpg"_s << u"/a/b"_s << true;
    QTest::newRow("deep child") << u"/a/b/c/d/e"_s << u"/a/b"_s << true;
    QTest::newRow("prefix of a name") << u"/a/bc"_s << u"/a/b"_s << false;
    QTest::newRow("prefix of a deeper name") << u"/a/bc/d"_s << u"/a/b"_s << false;
    QTest::newRow("parent") << u"/a"_s << u"/a/b"_s << false;
    QTest::newRow("sibling") << u"/a/c"_s << u"/a/b"_s << false;
    QTest::newRow("root slash") << u"/a/b/c"_s << u"/a/b/"_s << true;
    QTest::newRow("filesystem root") << u"/x"_s << u"/"_s << true;
    // Case counts here; only Windows compares without regard to case.
    QTest::newRow("other case") << u"/A/B/c"_s << u"/a/b"_s << false;
    QTest::newRow("chinese") << u"/照片/档案/x"_s << u"/照片/档案"_s << true;
    QTest::newRow("network path is not local") << u"//a/b/c"_s << u"/a/b"_s << false;
    QTest::newRow("relative is not absolute") << u"a/b/c"_s << u"/a/b"_s << false;
    QTest::newRow("chinese prefix") << u"/照片/档案库"_s << u"/照片/档案"_s << false;
}

void TestFiles::is_inside()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(bool, inside);
    QCOMPARE(files::is_inside(path, root), inside);
}

void TestFiles::is_inside_through_links()
{
    // Callers resolve first: ".." and links that lead out of the root are then seen for what they are.
    const QString archive = root_ + u"/archive"_s;
    QVERIFY(QDir().mkpath(archive + u"/2026"_s));
    QVERIFY(QDir().mkpath(root_ + u"/outside"_s));
    QVERIFY(QFile::link(root_ + u"/outside"_s, archive + u"/2026/escape"_s));
    QVERIFY(QFile::link(archive + u"/2026"_s, root_ + u"/into"_s));

    const QString base = files::resolve(archive);
    QVERIFY(files::is_inside(files::resolve(archive + u"/2026/a.jpg"_s), base));
    QVERIFY(!files::is_inside(files::resolve(archive + u"/2026/../../outside/a.jpg"_s), base));
    QVERIFY(!files::is_inside(files::resolve(archive + u"/2026/escape/a.jpg"_s), base));
    QVERIFY(files::is_inside(files::resolve(root_ + u"/into/a.jpg"_s), base));
    QVERIFY(!files::is_inside(files::resolve(archive + u"bc/x"_s), base));
}

void TestFiles::write_atomic_replaces()
{
    const QString path = root_ + u"/settings.json"_s;
    files::write_atomic(path, "first");
    QCOMPARE(get(path), QByteArray("first"));
    files::write_atomic(path, "second, longer");
    QCOMPARE(get(path), QByteArray("second, longer"));
    files::write_atomic(path, "3");  // a shorter text leaves nothing of the old one
    QCOMPARE(get(path), QByteArray("3"));
    QCOMPARE(entries(root_), QStringList{u"settings.json"_s});

    // An explicit temporary name, with a leftover of an earlier failed write in its place.
    put(root_ + u"/settings.tmp"_s, "stale leftover of a failed save");
    files::write_atomic(path, "{}", root_ + u"/settings.tmp"_s);
    QCOMPARE(get(path), QByteArray("{}"));
    QCOMPARE(entries(root_), QStringList{u"settings.json"_s});

    files::write_atomic(path, QByteArray());
    QCOMPARE(get(path), QByteArray());
}

void TestFiles::write_atomic_failures_data()
{
    // Tests run as root, so read-only folders prove nothing: the failures are made with names in the way.
    QTest::addColumn<QString>("target");  // relative to the test folder
    QTest::addColumn<QString>("temp");    // "" for the default
    QTest::addColumn<QStringList>("left");
    QTest::newRow("temporary is a folder")
        << u"data.json"_s << u"data.tmp"_s << QStringList{u"data.json"_s, u"data.tmp"_s, u"folder"_s};
    QTest::newRow("target is a folder") << u"folder"_s << QString() << QStringList{u"data.json"_s, u"folder"_s};
    QTest::newRow("parent is a file") << u"data.json/x"_s << QString() << QStringList{u"data.json"_s, u"folder"_s};
    QTest::newRow("parent is missing") << u"nowhere/x"_s << QString() << QStringList{u"data.json"_s, u"folder"_s};
}

void TestFiles::write_atomic_failures()
{
    QFETCH(QString, target);
    QFETCH(QString, temp);
    QFETCH(QStringList, left);
    put(root_ + u"/data.json"_s, "old content");
    if (!temp.isEmpty()) QVERIFY(QDir().mkdir(root_ + u"/"_s + temp));
    QVERIFY(QDir().mkpath(root_ + u"/folder/inner"_s));  // a folder that holds something cannot be renamed over

    const QString temp_path = temp.isEmpty() ? QString() : root_ + u"/"_s + temp;
    QVERIFY_THROWS_EXCEPTION(FileError, files::write_atomic(root_ + u"/"_s + target, "new", temp_path));

    // The old file is whole and no temporary of ours is left; a folder in the temporary's place is not ours.
    QCOMPARE(get(root_ + u"/data.json"_s), QByteArray("old content"));
    QCOMPARE(entries(root_), left);
    QVERIFY(QFileInfo(root_ + u"/folder/inner"_s).isDir());
}

void TestFiles::write_new()
{
    const QString path = root_ + u"/相片.jpg"_s;
    files::write_new(path, "image");
    QCOMPARE(get(path), QByteArray("image"));
    // Never overwrites.
    QVERIFY_THROWS_EXCEPTION(FileError, files::write_new(path, "other"));
    QCOMPARE(get(path), QByteArray("image"));
    QVERIFY_THROWS_EXCEPTION(FileError, files::write_new(root_, "x"));
}

void TestFiles::replace_file()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(u"a.tmp"_s);
    const QString to = dir.filePath(u"设置.json"_s);
    for (const auto& [path, data] : {std::pair{from, QByteArray("new")}, std::pair{to, QByteArray("old")}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    files::replace_file(from, to);
    QVERIFY(!QFile::exists(from));
    QFile f(to);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new"));

    // A missing source names the source.
    try {
        files::replace_file(from, to);
        QFAIL("missing source accepted");
    } catch (const MissingFileError& e) {
        QCOMPARE(e.message(), u"No such file or directory: "_s + QDir::toNativeSeparators(from));
    }
    // A folder in the way of the target is a plain file error naming the target.
    QVERIFY(QDir(dir.path()).mkpath(u"folder/inner"_s));
    QFile g(from);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.close();
    try {
        files::replace_file(from, dir.filePath(u"folder"_s));
        QFAIL("folder replaced");
    } catch (const MissingFileError&) {
        QFAIL("reported as missing");
    } catch (const FileError& e) {
        QVERIFY2(e.message().endsWith(u": "_s + dir.filePath(u"folder"_s)), qPrintable(e.message()));
    }
}

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

void TestFiles::owned_file_never_renamed_over_a_name()
{
    QTemporaryDir dir;
    const QString taken = dir.filePath(u"taken.jpg"_s);
    {
        QFile f(taken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QVERIFY_THROWS_EXCEPTION(FileError, OwnedFile{taken});  // created exclusively
    QCOMPARE(contents(taken), QByteArray("old"));

    OwnedFile file(dir.filePath(u".copy.part"_s));
    file.write("new", 3);
    file.sync();
    try {
        file.rename_new(taken);
        QFAIL("renamed over an existing file");
    } catch (const FileError& e) {
        QVERIFY2(e.message().endsWith(u": "_s + QDir::toNativeSeparators(taken)), qPrintable(e.message()));
    }
    QCOMPARE(contents(taken), QByteArray("old"));
    QCOMPARE(file.path(), dir.filePath(u".copy.part"_s));

    const QString final_name = dir.filePath(u"照片.jpg"_s);
    file.rename_new(final_name);
    QCOMPARE(file.path(), final_name);
    file.close();
    QCOMPARE(contents(final_name), QByteArray("new"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u"taken.jpg"_s, u"照片.jpg"_s}));
}

// A copy under way has a hidden name; its errors name what the caller shows instead, until it takes its own name.
void TestFiles::owned_file_errors_name_what_the_user_knows()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"gone"_s);
    try {
        OwnedFile file(folder + u"/.abc-1.part"_s, folder);
        QFAIL("made in a missing folder");
    } catch (const MissingFileError& e) {
        QCOMPARE(e.message(), u"No such file or directory: "_s + QDir::toNativeSeparators(folder));
    }
    const QString taken = dir.filePath(u"taken.jpg"_s);
    put(taken, "old");
    OwnedFile file(dir.filePath(u".abc-1.part"_s), dir.path());
    try {
        file.rename_new(taken);
        QFAIL("renamed over a file");
    } catch (const FileError& e) {
        QCOMPARE(e.message(), u"File exists: "_s + QDir::toNativeSeparators(taken));
    }
    file.remove();
}

void TestFiles::owned_file_kept_while_open()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u".a.part"_s);
    auto file = std::make_unique<OwnedFile>(path);
    file->write("x", 1);
    QVERIFY(!remove_unowned(path));  // another open of this process counts as another owner
    QVERIFY(QFile::exists(path));
    const QString renamed = dir.filePath(u"a.jpg"_s);
    file->rename_new(renamed);
    QVERIFY(!remove_unowned(renamed));  // the ownership follows the file
    file->remove();
    QVERIFY(!file->is_open());
    QVERIFY(!QFile::exists(renamed));

    file = std::make_unique<OwnedFile>(path);
    file.reset();  // closed, never renamed: a leftover now
    QVERIFY(remove_unowned(path));
    QVERIFY(!QFile::exists(path));

    QVERIFY(!remove_unowned(path));  // gone already
    QVERIFY(QDir(dir.path()).mkdir(u".b.part"_s));
    QVERIFY(!remove_unowned(dir.filePath(u".b.part"_s)));
    QVERIFY(QFileInfo(dir.filePath(u".b.part"_s)).isDir());
#ifndef Q_OS_WIN
    // A link is removed by nobody: it names what it points to, not a copy under way.
    QVERIFY(QFile::link(dir.filePath(u".b.part"_s), dir.filePath(u".c.part"_s)));
    QVERIFY(!remove_unowned(dir.filePath(u".c.part"_s)));
    QVERIFY(QFileInfo(dir.filePath(u".c.part"_s)).isSymLink());
#endif
}

void TestFiles::atomic_replace()
{
    const QString target = root_ + u"/导出.xlsx"_s;
    put(target, "old workbook");
    {
        files::AtomicReplace a(target);
        files::AtomicReplace b(target);
        QVERIFY(a.temp_path() != b.temp_path());
        QCOMPARE(QFileInfo(a.temp_path()).absolutePath(), root_);
        QVERIFY(QFileInfo::exists(a.temp_path()));
        put(a.temp_path(), "never committed");
        // Neither is committed: both temporaries go, the target stays.
    }
    QCOMPARE(entries(root_), QStringList{u"导出.xlsx"_s});
    QCOMPARE(get(target), QByteArray("old workbook"));

    {
        files::AtomicReplace a(target);
        put(a.temp_path(), "new workbook");
        a.commit();
    }
    QCOMPARE(get(target), QByteArray("new workbook"));
    QCOMPARE(entries(root_), QStringList{u"导出.xlsx"_s});

    // A failed rename (a folder holding a file is in the way) reports the error and cleans up.
    const QString blocked = root_ + u"/blocked.xlsx"_s;
    QVERIFY(QDir().mkpath(blocked + u"/inner"_s));
    {
        files::AtomicReplace a(blocked);
        put(a.temp_path(), "data");
        QVERIFY_THROWS_EXCEPTION(FileError, a.commit());
    }
    QCOMPARE(entries(root_), (QStringList{u"blocked.xlsx"_s, u"导出.xlsx"_s}));

    // A target in a folder that does not exist fails at once.
    QVERIFY_THROWS_EXCEPTION(MissingFileError, files::AtomicReplace(root_ + u"/none/x.xlsx"_s));
}

void TestFiles::atomic_replace_through_links_data()
{
    // The chosen name is a link; what it names is the file written, in its own folder.
    QTest::addColumn<QString>("folder");   // where the chosen name is: "chosen", or "via", a link to deep/chosen
    QTest::addColumn<QString>("link");     // the link's text
    QTest::addColumn<QString>("written");  // the file that must hold the export, relative to the test folder
    QTest::newRow("absolute") << u"chosen"_s << u"@/real/导出.csv"_s << u"real/导出.csv"_s;
    QTest::newRow("relative, another folder") << u"chosen"_s << u"../real/导出.csv"_s << u"real/导出.csv"_s;
    QTest::newRow("relative, in a linked folder") << u"via"_s << u"../real/导出.csv"_s << u"deep/real/导出.csv"_s;
    QTest::newRow("chain of links") << u"chosen"_s << u"../real/second.csv"_s << u"real/导出.csv"_s;
    QTest::newRow("dangling: the named file is made") << u"chosen"_s << u"../real/新.csv"_s << u"real/新.csv"_s;
}

void TestFiles::atomic_replace_through_links()
{
    QFETCH(QString, folder);
    QFETCH(QString, link);
    QFETCH(QString, written);
    for (const QString& f : {u"real"_s, u"chosen"_s, u"deep/real"_s, u"deep/chosen"_s}) {
        QVERIFY(QDir().mkpath(root_ + u'/' + f));
        put(root_ + u'/' + f + u"/导出.csv"_s, "old");
    }
    QVERIFY(QFile::link(root_ + u"/deep/chosen"_s, root_ + u"/via"_s));
    QVERIFY(QFile::link(u"导出.csv"_s, root_ + u"/real/second.csv"_s));
    const QString chosen = root_ + u'/' + folder + u"/export.csv"_s;
    QVERIFY(::symlink(QFile::encodeName(QString(link).replace(u"@"_s, root_)).constData(),
                      QFile::encodeName(chosen).constData()) == 0);
    const QString before = QFile::symLinkTarget(chosen);
    TAMSEL_NO_THROW({
        files::AtomicReplace a(chosen);
        QCOMPARE(QFileInfo(a.temp_path()).absolutePath(), QFileInfo(root_ + u'/' + written).absolutePath());
        a.write("new");
        a.commit();
    });
    QCOMPARE(get(root_ + u'/' + written), QByteArray("new"));
    QVERIFY(QFileInfo(chosen).isSymLink());  // the link stays a link
    QCOMPARE(QFile::symLinkTarget(chosen), before);
    QCOMPARE(get(chosen), QByteArray("new"));
    QCOMPARE(entries(root_ + u'/' + folder), (QStringList{u"export.csv"_s, u"导出.csv"_s}));
    QVERIFY(!entries(QFileInfo(root_ + u'/' + written).absolutePath()).join(u' ').contains(u".tmp"_s));

    // Replacing the name itself (settings, reports) replaces the link, never what it names.
    TAMSEL_NO_THROW(files::write_atomic(chosen, "by name"));
    QVERIFY(!QFileInfo(chosen).isSymLink());
    QCOMPARE(get(chosen), QByteArray("by name"));
    QCOMPARE(get(root_ + u'/' + written), QByteArray("new"));
}

void TestFiles::atomic_replace_keeps_permissions_data()
{
    QTest::addColumn<int>("mode");  // of the replaced file; -1: none there
    QTest::newRow("0640") << 0640;
    QTest::newRow("0600") << 0600;
    QTest::newRow("0755") << 0755;
    QTest::newRow("0444") << 0444;
    QTest::newRow("new file") << -1;
}

// The export takes the replaced file's permissions, and its temporary is never more open than that file meanwhile.
void TestFiles::atomic_replace_keeps_permissions()
{
    QFETCH(int, mode);
    const QString target = root_ + u"/导出.xlsx"_s;
    const auto mode_of = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const mode_t mask = ::umask(022);
    ::umask(mask);
    if (mode >= 0) {
        put(target, "old");
        QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(mode)) == 0);
    }
    const int expected = mode >= 0 ? mode : int(0666 & ~mask);
    TAMSEL_NO_THROW({
        files::AtomicReplace a(target);
        QCOMPARE(mode_of(a.temp_path()), expected | 0600);  // still writable by its writer
        a.write("new");
        a.commit();
    });
    QCOMPARE(get(target), QByteArray("new"));
    QCOMPARE(mode_of(target), expected);
    // Through a link, the linked file's permissions count.
    if (mode >= 0) {
        QVERIFY(QFile::link(target, root_ + u"/link.xlsx"_s));
        TAMSEL_NO_THROW({
            files::AtomicReplace a(root_ + u"/link.xlsx"_s);
            a.write("newer");
            a.commit();
        });
        QCOMPARE(mode_of(target), mode);
        QCOMPARE(get(target), QByteArray("newer"));
    }
}

// A link or a FIFO put in place of the temporary while the export is under way is never written through or waited on.
void TestFiles::atomic_replace_never_writes_through_its_temporary()
{
    const QString victim = root_ + u"/victim.txt"_s;
    put(victim, "victim");
    const QString target = root_ + u"/导出.csv"_s;
    put(target, "old");
    for (const QString& planted : {u"link"_s, u"fifo"_s}) {
        files::AtomicReplace a(target);
        QVERIFY(QFile::remove(a.temp_path()));
        if (planted == u"link")
            QVERIFY(QFile::link(victim, a.temp_path()));
        else
            QVERIFY(::mkfifo(QFile::encodeName(a.temp_path()).constData(), 0600) == 0);
        try {
            a.write("export");
            QFAIL("written through what was planted");
        } catch (const FileError& e) {
            QVERIFY2(e.message().endsWith(u": "_s + QDir::toNativeSeparators(target)), qPrintable(e.message()));
        }
    }
    QCOMPARE(get(victim), QByteArray("victim"));
    QCOMPARE(get(target), QByteArray("old"));
}

// Errors of the temporary's steps name the target the user chose; the temporary never shows.
void TestFiles::atomic_replace_names_the_target()
{
    const QString blocked = root_ + u"/占用.csv"_s;
    QVERIFY(QDir().mkpath(blocked + u"/inner"_s));
    try {
        files::AtomicReplace a(blocked);
        a.write("data");
        a.commit();
        QFAIL("renamed over a folder");
    } catch (const FileError& e) {
        QVERIFY2(e.message().endsWith(u": "_s + QDir::toNativeSeparators(blocked)), qPrintable(e.message()));
    }
    QCOMPARE(entries(root_), QStringList{u"占用.csv"_s});

    const QString missing = root_ + u"/none/x.csv"_s;
    try {
        files::AtomicReplace a(missing);
        QFAIL("made a temporary in a missing folder");
    } catch (const MissingFileError& e) {
        QCOMPARE(e.message(), files::system_error_text(ENOENT) + u": "_s + QDir::toNativeSeparators(missing));
    }

    // write() replaces what the temporary held, and commit() makes it the target.
    const QString target = root_ + u"/导出.csv"_s;
    put(target, "old");
    {
        files::AtomicReplace a(target);
        a.write("a longer first text");
        a.write("new");
        QCOMPARE(get(target), QByteArray("old"));
        a.commit();
    }
    QCOMPARE(get(target), QByteArray("new"));
    QCOMPARE(entries(root_), (QStringList{u"占用.csv"_s, u"导出.csv"_s}));
}

// A target whose name fits the limit gets a temporary that fits too: the temporary's copy of the name is cut, at
// a code point, never the target's.
void TestFiles::temp_names_fit_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("short") << u"a.csv"_s;
    QTest::newRow("255 ASCII bytes") << QString(251, u'n') + u".csv"_s;
    QTest::newRow("Chinese, 253 bytes") << QString(83, u'汇') + u".xls"_s;
    QTest::newRow("four-byte characters at the cut")
        << QString::fromUcs4(std::u32string(60, U'😀').c_str()) + u".xlsx"_s;
}

void TestFiles::temp_names_fit()
{
    QFETCH(QString, name);
    QVERIFY(QFile::encodeName(name).size() <= 255);
    const QString temp = files::temp_file_name(name, u"0123456789ab"_s);
    QVERIFY(QFile::encodeName(temp).size() <= 255);
    QVERIFY(temp.startsWith(u'.'));
    QVERIFY(temp.endsWith(u".0123456789ab.tmp"_s));
    QVERIFY(name.startsWith(temp.mid(1).chopped(17)));
    QVERIFY(!temp.contains(QChar(QChar::ReplacementCharacter)));
    QVERIFY(QString::fromUtf8(QFile::encodeName(temp)) == temp);  // no half character

    const QString target = root_ + u'/' + name;
    put(target, "old");
    TAMSEL_NO_THROW({
        files::AtomicReplace a(target);
        a.write("new");
        a.commit();
    });
    QCOMPARE(get(target), QByteArray("new"));
    QCOMPARE(entries(root_), QStringList{name});
}

// The room check writes what it asks for beside the target and leaves nothing; a file system that cannot take it
// (a file-size limit stands in for a full disk) gives the system's error for the target.
void TestFiles::check_room()
{
    const QString target = root_ + u"/结果.xlsx"_s;
    put(target, "old");
    files::check_room(target, 3 << 20);
    files::check_room(target, 0);
    QCOMPARE(entries(root_), QStringList{u"结果.xlsx"_s});
#ifdef Q_OS_UNIX
    for (const qint64 bytes : {qint64(64 << 10) + 1, qint64(5 << 20)}) {
        const QString shown = test::with_file_size_limit(64 << 10, [&] {
            try {
                files::check_room(target, bytes);
                return u"room"_s;
            } catch (const FileError& e) {
                return e.message();
            }
        });
        QCOMPARE(shown, files::system_error_text(EFBIG) + u": "_s + QDir::toNativeSeparators(target));
        QCOMPARE(entries(root_), QStringList{u"结果.xlsx"_s});
    }
    QCOMPARE(test::with_file_size_limit(64 << 10,
                                        [&] {
                                            files::check_room(target, 64 << 10);
                                            return u"room"_s;
                                        }),
             u"room"_s);
#endif
    QCOMPARE(entries(root_), QStringList{u"结果.xlsx"_s});
    QCOMPARE(get(target), QByteArray("old"));
}

QTEST_APPLESS_MAIN(TestFiles)
#include "test_files.moc"
