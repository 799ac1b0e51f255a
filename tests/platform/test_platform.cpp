/*
 * Tests the platform layer: the settings base folder chosen from the environment, path case,
 * version strings, the status and creation of private folders by their Unix modes, error texts and
 * their sorting into missing or in use, and starting a detached program. The data-driven tests
 * pair a `_data` slot that adds named rows with a test slot that fetches one row per run. Tests
 * that change process state, such as environment variables or the umask, put it back before their
 * first check, so a failing check cannot leave it changed for later tests. The Unix-only cases
 * skip elsewhere.
 */
#include "platform/platform.h"


#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <ios>
#include <system_error>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using namespace tamsel;

// Each private slot runs as one test; a slot whose name ends in `_data` supplies the rows for the
// slot of the same name without it.
class TestPlatform final : public QObject {
    Q_OBJECT

private slots:
    void settings_base_dir_data();
    void settings_base_dir();
    void path_case();
    void installed_version();
    void release_version();
    void private_dir_data();
    void private_dir();
    void create_private_dir();
    void system_errors();
    void start_detached();
};

void TestPlatform::settings_base_dir_data()
{
    // Whether LOCALAPPDATA is set, the value it gets, and whether HOME rather than that value is
    // the expected result.
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("local");
    QTest::addColumn<bool>("expect_home");
    QTest::newRow("set") << true << u"/data/本地"_s << false;
    // A variable set to the empty string must give the same result as one not set at all.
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
    // qgetenv gives an empty array both for an unset and for an empty variable, so whether it was
    // set is kept apart to restore exactly that.
    const bool had_local = qEnvironmentVariableIsSet("LOCALAPPDATA");
    const QByteArray saved_local = qgetenv("LOCALAPPDATA");
    // HOME points at a fresh folder so the expected home path is known.
    qputenv("HOME", QFile::encodeName(home.path()));
    if (set)
        qputenv("LOCALAPPDATA", local.toUtf8());
    else
        qunsetenv("LOCALAPPDATA");

    const QString base = platform::settings_base_dir();

    // Restored before QCOMPARE, because a failing compare returns from the slot and would leave
    // the environment changed for the following rows.
    qputenv("HOME", saved_home);
    if (had_local)
        qputenv("LOCALAPPDATA", saved_local);
    else
        qunsetenv("LOCALAPPDATA");
    // For the row "set" the result must be "/data/本地" exactly; for the other rows it must be the
    // temporary HOME.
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
    const std::optional<QString> version = platform::installed_version(u"qelvar-tamsel"_s);
    QVERIFY(version);
    // The anchors \A and \z demand the whole text be three dot-separated numbers, as in "0.6.0";
    // on failure the actual text is printed.
    QVERIFY2(QRegularExpression(u"\\A[0-9]+\\.[0-9]+\\.[0-9]+\\z"_s).match(*version).hasMatch(), qPrintable(*version));
    QCOMPARE(*version, platform::build_version());
}

void TestPlatform::release_version()
{
    // The version the program reports and the file version of the Windows resource are the release's.
    QCOMPARE(platform::build_version(), u"0.6.0"_s);
    // The resource file path comes from the TAMSEL_VERSION_RC macro; the same text serves as the
    // failure message.
    QFile rc(QStringLiteral(TAMSEL_VERSION_RC));
    QVERIFY2(rc.open(QIODevice::ReadOnly), TAMSEL_VERSION_RC);
    const QByteArray text = rc.readAll();
    // Each line must appear with its newline, so the same value followed by more text on that line
    // does not match.
    for (const char* line : {"FILEVERSION 0,6,0,0\n", "PRODUCTVERSION 0,6,0,0\n",
                             "VALUE \"FileVersion\", \"0.6.0.0\"\n", "VALUE \"ProductVersion\", \"0.6.0\"\n"})
        QVERIFY2(text.contains(line), line);
}

#ifdef Q_OS_UNIX
namespace {

// A folder (or what stands in its place) as a test case needs it; false with `why` set when the case cannot be
// arranged here.
bool arrange(const QString& kind, const QString& path, const QString& elsewhere, QString& why)
{
    const QByteArray native = QFile::encodeName(path);
    // The folder is made with 0700 and then set by chmod, because the mode given to mkdir is cut
    // by the umask while chmod sets the exact bits.
    const auto folder = [&](mode_t mode) {
        return ::mkdir(native.constData(), 0700) == 0 && ::chmod(native.constData(), mode) == 0;
    };
    // Nothing is made, and this counts as arranged.
    if (kind == u"missing") return true;
    if (kind == u"0700") return folder(0700);
    if (kind == u"0755") return folder(0755);
    if (kind == u"0777") return folder(0777);
    if (kind == u"group-writable") return folder(0770);
    // All permission bits plus the sticky bit.
    if (kind == u"sticky, open to all") return folder(01777);
    if (kind == u"file") {
        QFile f(path);
        // Opening for writing creates an empty file where the folder would be.
        return f.open(QIODevice::WriteOnly);
    }
    if (kind == u"link to a private folder") {
        // A real owner-only folder is made elsewhere and a symbolic link to it is put at the path;
        // the link must still count as unsafe.
        return ::mkdir(QFile::encodeName(elsewhere).constData(), 0700) == 0 &&
               ::symlink(QFile::encodeName(elsewhere).constData(), native.constData()) == 0;
    }
    if (kind == u"another user's") {
        // Changing the owner needs an effective user id of 0, so other runs give a reason and the
        // case is skipped.
        if (::geteuid() != 0) {
            why = u"only root can give a folder to another user"_s;
            return false;
        }
        // Gives the folder to user and group 65534, which differ from the root user doing the
        // test.
        return folder(0700) && ::chown(native.constData(), 65534, 65534) == 0;
    }
    // A kind with no branch also sets a reason, so it skips rather than fails.
    why = u"unknown case "_s + kind;
    return false;
}

}  // namespace
#endif

void TestPlatform::private_dir_data()
{
    QTest::addColumn<QString>("kind");
    // The expected state is kept as an int so the column needs no metatype for the enum.
    QTest::addColumn<int>("state");
    QTest::newRow("owner only") << u"0700"_s << int(platform::PrivateDir::Ok);
    // Read access for others leaves a folder Ok; only write access beyond the owner, as in 0770 or
    // 0777, makes it Unsafe.
    QTest::newRow("readable by others") << u"0755"_s << int(platform::PrivateDir::Ok);
    QTest::newRow("missing") << u"missing"_s << int(platform::PrivateDir::Missing);
    QTest::newRow("writable by all") << u"0777"_s << int(platform::PrivateDir::Unsafe);
    QTest::newRow("writable by the group") << u"group-writable"_s << int(platform::PrivateDir::Unsafe);
    QTest::newRow("sticky, open to all") << u"sticky, open to all"_s << int(platform::PrivateDir::Unsafe);
    // A file, a link or a foreign owner is Unsafe rather than Missing, even though no usable
    // folder is there.
    QTest::newRow("a file") << u"file"_s << int(platform::PrivateDir::Unsafe);
    QTest::newRow("a link to a private folder") << u"link to a private folder"_s << int(platform::PrivateDir::Unsafe);
    QTest::newRow("another user's") << u"another user's"_s << int(platform::PrivateDir::Unsafe);
}

void TestPlatform::private_dir()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);
    QFETCH(int, state);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A non-ASCII name also exercises the file name encoding.
    const QString path = dir.filePath(u"更新"_s);
    QString why;
    // A false result with no reason means a system call failed, so errno names the failure.
    if (!arrange(kind, path, dir.filePath(u"elsewhere"_s), why)) {
        if (!why.isEmpty()) QSKIP(qPrintable(why));
        QFAIL(qPrintable(platform::system_error_text(errno)));
    }
    const platform::PrivateDirStatus status = platform::private_dir_status(path);
    QCOMPARE(int(status.state), state);
    // A Missing status also carries ENOENT as its error.
    if (status.state == platform::PrivateDir::Missing) QCOMPARE(status.error.value(), ENOENT);
#else
    QSKIP("the Unix folder modes");
#endif
}

void TestPlatform::create_private_dir()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"更新"_s);
    // Owner only, whatever the umask lets through.
    const mode_t old_mask = ::umask(0);
    const std::error_code error = platform::create_private_dir(path);
    ::umask(old_mask);
    QVERIFY(!error);
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    // Masking with 07777 keeps the permission bits together with setuid, setgid and sticky, so the
    // whole mode must equal 0700.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(int(platform::private_dir_status(path).state), int(platform::PrivateDir::Ok));
    // An existing name is never taken over, nor its mode changed.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    QCOMPARE(platform::create_private_dir(path).value(), EEXIST);
    // Nor is it set right: only the Windows build repairs an access list.
    QVERIFY(platform::repair_private_dir(path));
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0777));
    // A missing parent is the caller's to make.
    QCOMPARE(platform::create_private_dir(dir.filePath(u"a/b"_s)).value(), ENOENT);
#else
    QSKIP("the Unix folder modes");
#endif
}

void TestPlatform::system_errors()
{
    QCOMPARE(platform::system_error_text(EACCES), u"Permission denied"_s);
    QVERIFY(platform::is_missing_error(ENOENT));
    QVERIFY(platform::is_missing_error(ENOTDIR));
    QVERIFY(!platform::is_missing_error(EACCES));
    // By category: here errno values in both; any other category by its own message and never "missing".
    QCOMPARE(platform::error_text(platform::errno_error(ENOSPC)), u"No space left on device"_s);
    QCOMPARE(platform::error_text(std::error_code(EACCES, std::system_category())), u"Permission denied"_s);
    const std::error_code stream = std::make_error_code(std::io_errc::stream);
    QCOMPARE(platform::error_text(stream), QString::fromStdString(stream.message()));
    QVERIFY(platform::is_missing(std::error_code(ENOENT, std::system_category())));
    // The same number in another category is not taken as missing.
    QVERIFY(!platform::is_missing(std::error_code(ENOENT, std::iostream_category())));
    // On this build an errno EBUSY does not count as in use.
    QVERIFY(!platform::is_in_use(platform::errno_error(EBUSY)));
}

void TestPlatform::start_detached()
{
    // A path with no program gives false; /bin/true exists and ends at once.
    QVERIFY(!platform::start_detached(u"/nonexistent/tamsel-installer"_s));
    QVERIFY(platform::start_detached(u"/bin/true"_s));
}

// No application object is made; none of these tests needs one.
QTEST_APPLESS_MAIN(TestPlatform)
#include "test_platform.moc"
