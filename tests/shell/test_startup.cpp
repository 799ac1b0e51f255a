// Start-up of the real program: hand-over to a running instance, the two failure messages (read from standard
// error) and the take-over of a socket left by a killed owner. Each test has its own LOCALAPPDATA and TMPDIR, so
// the fixed server name lives in a folder of its own.

#include "../support/unreadable_folders.h"
#ifdef Q_OS_LINUX
#include "../support/unsynced.h"
#endif
#include "fake_tray.h"

#include "core/error.h"
#include "core/settings.h"
#include "classes/class_index.h"
#include "scoring/score_store.h"
#include "fluent/info_bar.h"
#include "fluent/label.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "shell/single_instance.h"
#include "shell/tray_controller.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProcessMs = 30000;

// What the program reported, from its title on: Qt's own warnings may come before it.
QString reported(QProcess* process)
{
    const QString text = QString::fromUtf8(process->readAllStandardError());
    const qsizetype at = text.indexOf(u"Tamsel无法启动\n"_s);
    return at < 0 ? text : text.mid(at);
}

// Takes back what install_qt_translations put on the application.
void remove_translations()
{
    for (QTranslator* translator : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

// The message of the error that `build` raises; empty when it raises none.
template <typename Build>
QString raised_by(Build&& build)
{
    try {
        build();
    } catch (const tamsel::Error& e) {
        return e.message();
    }
    return {};
}

bool connect_once(const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    return socket.waitForConnected(300);
}

}  // namespace

class TestStartup final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QVERIFY(QDir().mkpath(local_app_data()));
        QVERIFY(QDir().mkpath(temp()));
        QVERIFY(QDir().mkpath(runtime()));
        QVERIFY(QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        processes_.clear();
    }

    void cleanup()
    {
        for (const auto& process : processes_) {
            process->kill();
            process->waitForFinished(kProcessMs);
        }
        processes_.clear();
        dir_.reset();
    }

    void second_start_shows_the_running_window()
    {
        // The running instance: guard, window and tray as start-up builds them, under the program's server name.
        QObject scope;
        tamsel::SingleInstance guard(&scope, socket_path());
        QVERIFY(guard.start());
        tamsel::Window window(dir_->filePath(u"owner"_s));
        tamsel::test::FakeTraySystem system(true);
        tamsel::TrayController tray(qApp, &window, QIcon(), system);
        guard.set_activation_handler([&tray] { tray.restore_main(); });
        window.showMaximized();
        QVERIFY(!window.close());
        QVERIFY(!window.isVisible());

        QProcess* second = start_program();
        QSignalSpy finished(second, &QProcess::finished);
        QVERIFY(finished.wait(kProcessMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(!reported(second).contains(u"Tamsel无法启动"_s));
        QTRY_VERIFY(window.isVisible());
        QVERIFY(!window.isMaximized());
        // The second start built nothing: no settings home of its own.
        QVERIFY(!QFile::exists(local_app_data() + u"/QelvarTamsel"_s));
        QApplication::setQuitOnLastWindowClosed(true);
    }

    void malformed_settings_stop_start_up()
    {
        const QString home = local_app_data() + u"/QelvarTamsel"_s;
        QVERIFY(QDir().mkpath(home));
        QFile file(home + u"/settings.json"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"theme\": \"dark\",");
        file.close();
        expect_window_failure(raised_by([&home] { tamsel::Settings settings(home); }));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFile::exists(home + u"/settings.tmp"_s));
    }

    // A database that cannot be opened stops the start with the window's failure message, whether its page is built
    // before the first paint or right after it.
    void unusable_database_stops_start_up_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("class index") << tamsel::CLASS_INDEX_FILE_NAME.toString();
        QTest::newRow("score records") << tamsel::SCORE_FILE_NAME.toString();
    }

    void unusable_database_stops_start_up()
    {
        QFETCH(QString, file);
        const QString home = local_app_data() + u"/QelvarTamsel"_s;
        QVERIFY(QDir().mkpath(home + u'/' + file));  // a folder where the database belongs
        expect_window_failure(raised_by([&home] { const tamsel::Window window(home); }));
    }

    // The window (start-up's step that can fail) is built whatever keeps the stored class folder from being read.
    void unreadable_class_folder_does_not_stop_start_up_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : tamsel::test::unreadable_folder_kinds()) QTest::newRow(qPrintable(kind)) << kind;
    }

    void unreadable_class_folder_does_not_stop_start_up()
    {
        QFETCH(QString, kind);
        if (kind == u"no permission"_s && tamsel::test::permissions_ignored())
            QSKIP("running as root: permission bits do not keep this process out");
        const QString stored = tamsel::test::make_unreadable_folder(dir_->path(), kind);
        QVERIFY(!stored.isEmpty());
        const QString home = dir_->filePath(u"home"_s);
        {
            tamsel::Settings settings(home);
            settings.data.insert(u"work_root"_s, stored);
            settings.save();
        }
        QString failure;
        std::unique_ptr<tamsel::Window> window;
        try {
            window = std::make_unique<tamsel::Window>(home);
        } catch (const tamsel::Error& e) {
            failure = e.message();
        }
        tamsel::test::unlock_folder(stored);
        QCOMPARE(failure, QString());
        QCOMPARE(window->class_query_page->source_label->text(),
                 u"原班级信息目录已不可用："_s + stored + u"\n请重新选择目录。"_s);
    }

    void first_start_over_unconfirmed_folder_syncs_data()
    {
#ifdef Q_OS_LINUX
        tamsel::test::add_folder_sync_answers();
#endif
    }

    // The first start makes the settings home, the settings, the archive and every store. A file system that cannot
    // sync folders stops none of it and warns of nothing; a sync that fails after its change is made stops none of it
    // either, and the window says once that what was saved may not last, also for the pages built after the paint.
    void first_start_over_unconfirmed_folder_syncs()
    {
#ifndef Q_OS_LINUX
        QSKIP("the failure is made by the file-system recorder, built on Linux");
#else
        QFETCH(int, error);
        QFETCH(bool, warned);
        const QString home = dir_->filePath(u"home"_s);
        if (!tamsel::test::answer_every_folder_sync(error))
            QSKIP("needs the file-system recorder preloaded, as CTest runs this test");
        std::unique_ptr<tamsel::Window> window;
        const QString failure = raised_by([&] {
            window = std::make_unique<tamsel::Window>(home, nullptr, tamsel::Window::Construction::FirstPageFirst);
            window->finish_construction();
        });
        tamsel::test::set_fs_failures("");
        QCOMPARE(failure, QString());
        QVERIFY(window->constructed());
        const QList<fluent::InfoBar*> bars = fluent::InfoBar::bars(window.get());
        QCOMPARE(bars.size(), warned ? 1 : 0);
        if (warned) {
            QCOMPARE(bars[0]->title(), u"已保存"_s);
            QCOMPARE(bars[0]->content(), tamsel::test::not_lasting(home));  // the first change: the home itself
        }
        // Everything is in place and in use.
        QVERIFY(QFile::exists(home + u"/settings.json"_s));
        QVERIFY(QFile::exists(window->archive().db));
        QVERIFY(!window->todo_store->add(u"待办"_s).isEmpty());
        QVERIFY(window->score_page()->store.weeks().isEmpty());
        QVERIFY(window->class_index->classes().empty());
#endif
    }

    // Qt's standard texts in Chinese where the catalogue is installed; English, and nothing installed, elsewhere.
    void qt_translations()
    {
        const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
        const auto ours = [] { return qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly); };
        QVERIFY(!tamsel::install_qt_translations(dir_->filePath(u"nowhere"_s)));
        QVERIFY(ours().isEmpty());
        QCOMPARE(cancel(), u"Cancel"_s);
        // A damaged catalogue is no catalogue.
        QFile damaged(dir_->filePath(u"qtbase_zh_CN.qm"_s));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("not a catalogue");
        damaged.close();
        QVERIFY(!tamsel::install_qt_translations(dir_->path()));
        QCOMPARE(cancel(), u"Cancel"_s);

        const QString qt_folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(qt_folder + u"/qtbase_zh_CN.qm"_s))
            QSKIP("Qt's Chinese catalogue is not installed here (scripts/setup installs it)");
        QVERIFY(tamsel::install_qt_translations());
        QCOMPARE(cancel(), u"取消"_s);
        remove_translations();
        QCOMPARE(cancel(), u"Cancel"_s);
    }

    void guard_failure_stops_start_up()
    {
        // A folder where the socket file should be: nobody answers and nothing can listen.
        QVERIFY(QDir().mkpath(socket_path()));
        QString reason;
        {
            // The program reports Qt's error text in Chinese where Qt's catalogue is installed.
            tamsel::install_qt_translations();
            const auto english = qScopeGuard(remove_translations);
            QObject scope;
            tamsel::SingleInstance guard(&scope, socket_path());
            try {
                guard.start();
            } catch (const tamsel::FileError& e) {
                reason = e.message();
            }
        }
        QVERIFY(reason.startsWith(u"无法建立单实例通信："_s));

        QProcess* program = start_program();
        QVERIFY(program->waitForFinished(kProcessMs));
        QCOMPARE(program->exitCode(), 1);
        QCOMPARE(reported(program), u"Tamsel无法启动\n"_s + reason + u'\n');
        // No window was built: no settings home.
        QVERIFY(!QFile::exists(local_app_data() + u"/QelvarTamsel"_s));
    }

    void stale_socket_of_a_killed_owner_does_not_block()
    {
        QProcess* first = start_program();
        QTRY_VERIFY_WITH_TIMEOUT(connect_once(socket_path()), kProcessMs);
        first->kill();
        QVERIFY(first->waitForFinished(kProcessMs));
        QVERIFY(QFile::exists(socket_path()));
        QVERIFY(!connect_once(socket_path()));

        QProcess* second = start_program();
        QTRY_VERIFY_WITH_TIMEOUT(connect_once(socket_path()), kProcessMs);
        QCOMPARE(second->state(), QProcess::Running);

        // And it is a real owner: a further start hands over and ends with 0.
        QProcess* third = start_program();
        QVERIFY(third->waitForFinished(kProcessMs));
        QCOMPARE(third->exitCode(), 0);
        QCOMPARE(second->state(), QProcess::Running);
    }

private:
    // Runs the program, which must end with 1 after the window's failure message for `reason`.
    void expect_window_failure(const QString& reason)
    {
        QVERIFY(!reason.isEmpty());
        QProcess* program = start_program();
        QVERIFY(program->waitForFinished(kProcessMs));
        QCOMPARE(program->exitCode(), 1);
        QCOMPARE(reported(program),
                 u"Tamsel无法启动\n请检查配置文件及档案库目录是否可读写。\n\n"_s + reason + u'\n');
    }

    QString local_app_data() const { return dir_->filePath(u"local"_s); }
    QString temp() const { return dir_->filePath(u"tmp"_s); }
    QString runtime() const { return dir_->filePath(u"runtime"_s); }
    QString socket_path() const { return temp() + u'/' + QString::fromUtf16(tamsel::INSTANCE_NAME); }

    QProcess* start_program()
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"LOCALAPPDATA"_s, local_app_data());
        env.insert(u"TMPDIR"_s, temp());
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime());
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"TAMSEL_STARTUP_ERRORS_TO_STDERR"_s, u"1"_s);
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(TAMSEL_BIN_DIR "/tamsel"), {});
        processes_.push_back(std::move(process));
        return processes_.back().get();
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
