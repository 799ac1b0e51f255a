#include "platform/owned_file.h"
#include "platform/platform.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

using namespace Qt::StringLiterals;
using namespace tamsel;

class TestPlatform final : public QObject {
    Q_OBJECT

private slots:
    void settings_base_dir_data();
    void settings_base_dir();
    void path_case();
    void installed_version();
    void replace_file();
    void owned_file_never_renamed_over_a_name();
    void owned_file_kept_while_open();
    void system_errors();
    void start_detached();
};

void TestPlatform::settings_base_dir_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("local");
    QTest::addColumn<bool>("expect_home");
    QTest::newRow("set") << true << u"/data/本地"_s << false;
    QTest::newRow("empty counts as unset") << true << QString() << true;
    QTest::newRow("unset") << false << QString() << true;
}

void TestPlatform::settings_base_dir()
{
    QFETCH(bool, set);
    QFETCH(QString, local);
    QFETCH(bool, expect_home);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray saved_home = qgetenv("HOME");
    const bool had_local = qEnvironmentVariableIsSet("LOCALAPPDATA");
    const QByteArray saved_local = qgetenv("LOCALAPPDATA");
    qputenv("HOME", QFile::encodeName(home.path()));
    if (set)
        qputenv("LOCALAPPDATA", local.toUtf8());
    else
        qunsetenv("LOCALAPPDATA");

    const QString base = platform::settings_base_dir();

    qputenv("HOME", saved_home);
    if (had_local)
        qputenv("LOCALAPPDATA", saved_local);
    else
        qunsetenv("LOCALAPPDATA");
    QCOMPARE(base, expect_home ? home.path() : local);
}

void TestPlatform::path_case()
{
#ifdef Q_OS_WIN
    QCOMPARE(platform::path_case(), Qt::CaseInsensitive);
#else
    QCOMPARE(platform::path_case(), Qt::CaseSensitive);
#endif
}

void TestPlatform::installed_version()
{
    // Outside Windows the build's own version stands in for the installed one.
    const QString version = platform::installed_version(u"Qelvar.Tamsel"_s);
    QVERIFY2(QRegularExpression(u"\\A[0-9]+\\.[0-9]+\\.[0-9]+\\z"_s).match(version).hasMatch(), qPrintable(version));
    QCOMPARE(version, platform::build_version());
    QVERIFY(version != u"0.0.0"_s);
}

void TestPlatform::replace_file()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(u"a.tmp"_s);
    const QString to = dir.filePath(u"设置.json"_s);
    for (const auto& [path, data] : {std::pair{from, QByteArray("new")}, std::pair{to, QByteArray("old")}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    platform::replace_file(from, to);
    QVERIFY(!QFile::exists(from));
    QFile f(to);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new"));

    // A missing source names the source.
    try {
        platform::replace_file(from, to);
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
        platform::replace_file(from, dir.filePath(u"folder"_s));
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

void TestPlatform::owned_file_never_renamed_over_a_name()
{
    QTemporaryDir dir;
    const QString taken = dir.filePath(u"taken.jpg"_s);
    {
        QFile f(taken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QVERIFY_THROWS_EXCEPTION(FileError, platform::OwnedFile{taken});  // created exclusively
    QCOMPARE(contents(taken), QByteArray("old"));

    platform::OwnedFile file(dir.filePath(u".copy.part"_s));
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

void TestPlatform::owned_file_kept_while_open()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u".a.part"_s);
    auto file = std::make_unique<platform::OwnedFile>(path);
    file->write("x", 1);
    QVERIFY(!platform::remove_unowned(path));  // another open of this process counts as another owner
    QVERIFY(QFile::exists(path));
    const QString renamed = dir.filePath(u"a.jpg"_s);
    file->rename_new(renamed);
    QVERIFY(!platform::remove_unowned(renamed));  // the ownership follows the file
    file->remove();
    QVERIFY(!file->is_open());
    QVERIFY(!QFile::exists(renamed));

    file = std::make_unique<platform::OwnedFile>(path);
    file.reset();  // closed, never renamed: a leftover now
    QVERIFY(platform::remove_unowned(path));
    QVERIFY(!QFile::exists(path));

    QVERIFY(!platform::remove_unowned(path));  // gone already
    QVERIFY(QDir(dir.path()).mkdir(u".b.part"_s));
    QVERIFY(!platform::remove_unowned(dir.filePath(u".b.part"_s)));
    QVERIFY(QFileInfo(dir.filePath(u".b.part"_s)).isDir());
#ifndef Q_OS_WIN
    // A link is removed by nobody: it names what it points to, not a copy under way.
    QVERIFY(QFile::link(dir.filePath(u".b.part"_s), dir.filePath(u".c.part"_s)));
    QVERIFY(!platform::remove_unowned(dir.filePath(u".c.part"_s)));
    QVERIFY(QFileInfo(dir.filePath(u".c.part"_s)).isSymLink());
#endif
}

void TestPlatform::system_errors()
{
    QCOMPARE(platform::system_error_text(EACCES), u"Permission denied"_s);
    QVERIFY(platform::is_missing_error(ENOENT));
    QVERIFY(platform::is_missing_error(ENOTDIR));
    QVERIFY(!platform::is_missing_error(EACCES));
}

void TestPlatform::start_detached()
{
    QVERIFY(!platform::start_detached(u"/nonexistent/tamsel-installer"_s));
    QVERIFY(platform::start_detached(u"/bin/true"_s));
}

QTEST_APPLESS_MAIN(TestPlatform)
#include "test_platform.moc"
