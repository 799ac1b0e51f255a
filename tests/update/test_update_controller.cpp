// The update controller with a fake window, fake dialogs and a fake network; the download dialog.

#include "core/json.h"
#include "core/settings.h"
#include "update/download_dialog.h"
#include "update/update_controller.h"
#include "update/update_host.h"

#include "../support/fake_ui.h"
#include "fake_network.h"
#include "fluent/fluent.h"
#include "signing.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using tamsel::DownloadDialog;
using tamsel::FakeUi;
using tamsel::Manifest;
using tamsel::UpdateController;
using tamsel::UpdateManager;
using tamsel::test::FakeFetcher;
using tamsel::test::FakeReply;
using tamsel::test::SigningKey;
namespace json = tamsel::json;

namespace {

// This is the manifest address that init stores in the settings, and every check in these tests
// must request it.
const QString kUrl = u"https://updates.example.org/qelvar/update.json"_s;

// The fake dialogs, with a hook that runs while a question is open (before its answer comes back).
class HookedUi final : public tamsel::UiPort {
public:
    explicit HookedUi(FakeUi& inner) : inner_(inner) {}

    bool confirm(QWidget* parent, const QString& title, const QString& content, const QString& yes_text = {},
                 const QString& cancel_text = {}) override
    {
        // The inner fake records the question and picks the answer first. The hook then runs
        // before the controller receives that answer, which gives
        // installer_changed_before_the_start its chance to alter the downloaded file.
        const bool answer = inner_.confirm(parent, title, content, yes_text, cancel_text);
        if (while_asking) while_asking(title);
        return answer;
    }
    void inform(QWidget* parent, const QString& title, const QString& content) override
    {
        inner_.inform(parent, title, content);
    }
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) override
    {
        return inner_.open_file_names(parent, caption, dir, filter);
    }
    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        return inner_.open_file_name(parent, caption, dir, filter);
    }
    QString save_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                           const QString& default_suffix = {}) override
    {
        return inner_.save_file_name(parent, caption, path, filter, default_suffix);
    }
    QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) override
    {
        return inner_.existing_directory(parent, caption, dir);
    }
    void open_url(const QUrl& url) override { inner_.open_url(url); }

    // Receives the title of each question asked. When it is empty, confirm only forwards to the
    // inner fake.
    std::function<void(const QString& title)> while_asking;

private:
    FakeUi& inner_;
};

// Stands in for the main window. Every box the controller shows is parented to window. visible and
// is_busy let a test decide whether a found release may be asked about and whether installing is
// allowed. hand_overs counts how often control passes to the installer.
class FakeHost final : public tamsel::UpdateHost {
public:
    QWidget* window_widget() override { return &window; }
    tamsel::UiPort& ui() override { return hooked_ui; }
    bool is_visible() const override { return visible; }
    bool busy() const override { return is_busy; }
    void hand_over_to_installer() override { ++hand_overs; }

    QWidget window;
    FakeUi fake_ui;
    // Must be declared after fake_ui because it binds a reference to fake_ui at construction, and
    // members are built in declaration order.
    HookedUi hooked_ui{fake_ui};
    bool visible = true;
    bool is_busy = false;
    int hand_overs = 0;
};

QByteArray installer_bytes()
{
    // Using 2000 bytes means that pushing the first 1000 gives an even 50 percent in install_flow,
    // and a 998-byte body is a clear size mismatch.
    return QByteArray(2000, 'i');
}

}  // namespace

class TestUpdateController final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void construction_schedules_checks();
    void check_outcomes_data();
    void check_outcomes();
    void automatic_checks_follow_the_settings_data();
    void automatic_checks_follow_the_settings();
    void manual_check_refusals();
    void question_texts_data();
    void question_texts();
    void declined_question_downloads_nothing();
    void install_flow_data();
    void install_flow();
    void installer_changed_before_the_start_data();
    void installer_changed_before_the_start();
    void download_failures();
    void cancelled_download_is_quiet();
    void second_consent_keeps_one_dialog();
    void dialog_progress_data();
    void dialog_progress();
    void dialog_cancel_keeps_it_open();

private:
    UpdateController& make_controller(const QString& version = u"1.0.0"_s);
    Manifest published(const QString& version = u"1.4.0"_s, bool mandatory = false,
                       const json::Value& notes = json::Value(u"修复导入问题"_s));
    // Answers the running check with `manifest`.
    void answer(const Manifest& manifest);
    QStringList statuses() const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<SigningKey> key_;
    std::unique_ptr<tamsel::Settings> settings_;
    std::unique_ptr<FakeHost> host_;
    std::unique_ptr<UpdateController> controller_;
    std::unique_ptr<QSignalSpy> status_;
    std::unique_ptr<QSignalSpy> notices_;
    FakeFetcher* fetcher_ = nullptr;
    QStringList launched_;
    bool launch_result_ = true;
};

void TestUpdateController::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    key_ = std::make_unique<SigningKey>();
    // The settings live under the temporary folder. The manifest address is preset so that a check
    // has somewhere to go unless a test removes it.
    settings_ = std::make_unique<tamsel::Settings>(dir_->filePath(u"home"_s));
    settings_->data.insert(u"update_manifest_url"_s, json::Value(kUrl));
    host_ = std::make_unique<FakeHost>();
    launched_.clear();
    launch_result_ = true;
}

void TestUpdateController::cleanup()
{
    // The spies are connected to the controller, and the controller uses the host and the
    // settings, so everything is torn down in reverse order of dependency.
    status_.reset();
    notices_.reset();
    controller_.reset();
    host_.reset();
    settings_.reset();
    key_.reset();
    dir_.reset();
}

UpdateController& TestUpdateController::make_controller(const QString& version)
{
    // The fetcher moves into the setup and so into the manager. fetcher_ keeps only a plain
    // pointer to it, so tests can inspect requests and answer replies.
    auto fetcher = std::make_unique<FakeFetcher>();
    fetcher_ = fetcher.get();
    tamsel::UpdateManagerSetup setup;
    setup.fetcher = std::move(fetcher);
    setup.download_dir = dir_->filePath(u"downloads"_s);
    setup.public_key = key_->public_b64();
    // The version given here is what a published release is compared against to decide whether it
    // counts as newer.
    auto* manager = new UpdateManager(version, std::move(setup));
    controller_ = std::make_unique<UpdateController>(*host_, *settings_, manager, [this](const QString& path) {
        launched_.append(path);
        return launch_result_;
    });
    // The spies are made after the controller is constructed, so nothing the constructor emits is
    // counted.
    status_ = std::make_unique<QSignalSpy>(controller_.get(), &UpdateController::statusChanged);
    notices_ = std::make_unique<QSignalSpy>(controller_.get(), &UpdateController::trayNotice);
    return *controller_;
}

Manifest TestUpdateController::published(const QString& version, bool mandatory, const json::Value& notes)
{
    const QByteArray installer = installer_bytes();
    // The digest and size describe installer_bytes, so a download that pushes exactly those 2000
    // bytes passes verification.
    Manifest m = tamsel::test::sample_manifest(
        version, u"https://downloads.example.org/setup.exe"_s,
        QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()), installer.size());
    m.insert(u"mandatory"_s, json::Value(mandatory));
    m.insert(u"notes"_s, notes);
    // mandatory and notes are set before signing, so the signature covers their values too.
    return key_->signed_copy(m);
}

void TestUpdateController::answer(const Manifest& manifest)
{
    // The check under way is the fetcher's most recent reply. If there is none, the test stops
    // here.
    FakeReply* reply = fetcher_->last();
    QVERIFY(reply);
    // The manifest is sent as one JSON line and the reply then finishes, which makes the manager
    // parse and verify it.
    reply->push(json::write_line(json::Value(manifest)));
    reply->finish();
}

QStringList TestUpdateController::statuses() const
{
    QStringList texts;
    // Collects only the first argument of each statusChanged, which is the status text, in the
    // order emitted.
    for (const QList<QVariant>& args : *status_) texts.append(args.at(0).toString());
    return texts;
}

void TestUpdateController::construction_schedules_checks()
{
    UpdateController& c = make_controller(u"1.2.3"_s);
    QCOMPARE(c.version(), u"1.2.3"_s);
    // 21600000 ms is six hours, and this repeating timer drives the later automatic checks.
    QVERIFY(c.timer->isActive());
    QCOMPARE(c.timer->interval(), 21600000);
    QVERIFY(!c.timer->isSingleShot());
    QVERIFY(c.first_check->isActive());
    QVERIFY(c.first_check->isSingleShot());
    // The one-shot first check waits 15000 ms, so construction alone does no network work.
    QCOMPARE(c.first_check->interval(), 15000);
    QVERIFY(fetcher_->requests.isEmpty());
    QCOMPARE(status_->count(), 0);

    // Both timers start an automatic check (run here at once instead of after 15 s and 6 hours).
    c.first_check->start(0);
    // QTRY spins the event loop until the zero-interval timer has fired and the request exists.
    QTRY_COMPARE(fetcher_->requests.size(), 1);
    // An automatic check emits no status when it starts, unlike a manual one.
    QCOMPARE(status_->count(), 0);
    // The first check is ended with a failure so the manager is idle again. Otherwise the next
    // automatic check would be refused silently and make no request.
    fetcher_->last()->finish(QNetworkReply::HostNotFoundError, u"Host not found"_s);
    c.timer->start(0);
    QTRY_COMPARE(fetcher_->requests.size(), 2);
    // A repeating timer started at 0 would keep firing, so it is stopped once the second request
    // is seen.
    c.timer->stop();
    // A failed automatic check shows no box.
    QCOMPARE(host_->fake_ui.calls.size(), 0);
}

void TestUpdateController::check_outcomes_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("outcome");  // newer, latest, failed
    QTest::addColumn<QStringList>("expected_statuses");
    QTest::addColumn<int>("tray_notices");
    QTest::addColumn<QStringList>("boxes");  // kind:title

    // These are the expected status texts. A manual check emits the checking text before its
    // result, while an automatic one emits only the result.
    const QString newer = u"发现新版本 1.4.0"_s;
    const QString latest = u"当前 1.4.0 已是最新版本"_s;
    const QString failed = u"检查更新失败：Host not found"_s;
    const QString checking = u"正在检查更新…"_s;
    QTest::newRow("manual, newer") << true << true << u"newer"_s << QStringList{checking, newer} << 1
                                   << QStringList{u"confirm:发现新版本 1.4.0"_s};
    // A manual check asks its question even when the window is hidden.
    QTest::newRow("manual from the tray, hidden, newer") << true << false << u"newer"_s << QStringList{checking, newer}
                                                         << 1 << QStringList{u"confirm:发现新版本 1.4.0"_s};
    QTest::newRow("automatic, visible, newer")
        << false << true << u"newer"_s << QStringList{newer} << 1 << QStringList{u"confirm:发现新版本 1.4.0"_s};
    // An automatic check that finds a release asks only while the window is visible. When the
    // window is hidden, the tray notice is the only sign.
    QTest::newRow("automatic, hidden, newer")
        << false << false << u"newer"_s << QStringList{newer} << 1 << QStringList{};
    // Only manual checks report "no update" and failures in a box. Automatic checks change the
    // status and nothing else.
    QTest::newRow("manual, latest") << true << true << u"latest"_s << QStringList{checking, latest} << 0
                                    << QStringList{u"inform:没有可用更新"_s};
    QTest::newRow("automatic, latest") << false << true << u"latest"_s << QStringList{latest} << 0 << QStringList{};
    QTest::newRow("manual, failed") << true << true << u"failed"_s << QStringList{checking, failed} << 0
                                    << QStringList{u"inform:检查更新失败"_s};
    QTest::newRow("automatic, failed") << false << true << u"failed"_s << QStringList{failed} << 0 << QStringList{};
}

void TestUpdateController::check_outcomes()
{
    QFETCH(bool, manual);
    QFETCH(bool, visible);
    QFETCH(QString, outcome);
    QFETCH(QStringList, expected_statuses);
    QFETCH(int, tray_notices);
    QFETCH(QStringList, boxes);

    host_->visible = visible;
    // Running 1.4.0 makes the published 1.4.0 equal, and so not newer. Every other row runs 1.0.0.
    UpdateController& c = make_controller(outcome == u"latest" ? u"1.4.0"_s : u"1.0.0"_s);
    if (manual)
        c.check_manual();
    else
        c.check_automatic();
    QCOMPARE(fetcher_->requests.size(), 1);
    // The request goes to the address taken from the settings, unchanged.
    QCOMPARE(fetcher_->requests[0].url(), QUrl(kUrl));
    if (outcome == u"failed")
        fetcher_->last()->finish(QNetworkReply::HostNotFoundError, u"Host not found"_s);
    else
        answer(published());

    QCOMPARE(statuses(), expected_statuses);
    QCOMPARE(notices_->count(), tray_notices);
    if (tray_notices) {
        QCOMPARE(notices_->at(0).at(0).toString(), u"发现新版本"_s);
        QCOMPARE(notices_->at(0).at(1).toString(), u"Qelvar Tamsel 1.4.0 已可下载。"_s);
    }
    QStringList shown;
    // Each box is recorded as kind:title and must have the host window as its parent.
    for (const FakeUi::Call& call : host_->fake_ui.calls) {
        shown.append(call.kind + u':' + call.title);
        QCOMPARE(call.parent, &host_->window);
    }
    QCOMPARE(shown, boxes);
    // The boxes carry the status detail: the version text for "latest" and the network's own
    // message for a failure.
    if (outcome == u"latest" && manual) QCOMPARE(host_->fake_ui.calls[0].content, u"当前 1.4.0 已是最新版本"_s);
    if (outcome == u"failed" && manual) QCOMPARE(host_->fake_ui.calls[0].content, u"Host not found"_s);
}

void TestUpdateController::automatic_checks_follow_the_settings_data()
{
    QTest::addColumn<QByteArray>("auto_value");  // "" for a missing key
    QTest::addColumn<QByteArray>("url_value");   // "" for a missing key
    QTest::addColumn<bool>("checks");
    // Each address value is kUrl in quotes, because values in these columns are parsed as JSON
    // before they are stored.
    QTest::newRow("defaults with an address") << QByteArray() << QByteArray("\"" + kUrl.toLatin1() + "\"") << true;
    QTest::newRow("switched off") << QByteArray("false") << QByteArray("\"" + kUrl.toLatin1() + "\"") << false;
    // The switch is read by truthiness: false, 0 and null turn automatic checks off, while 1 and
    // any text turn them on.
    QTest::newRow("off as 0") << QByteArray("0") << QByteArray("\"" + kUrl.toLatin1() + "\"") << false;
    QTest::newRow("on as 1") << QByteArray("1") << QByteArray("\"" + kUrl.toLatin1() + "\"") << true;
    QTest::newRow("on as a text") << QByteArray("\"yes\"") << QByteArray("\"" + kUrl.toLatin1() + "\"") << true;
    QTest::newRow("off as null") << QByteArray("null") << QByteArray("\"" + kUrl.toLatin1() + "\"") << false;
    // With no address, or an empty one, no automatic check is made even when the switch is on.
    QTest::newRow("no address") << QByteArray("true") << QByteArray() << false;
    QTest::newRow("empty address") << QByteArray("true") << QByteArray("\"\"") << false;
}

void TestUpdateController::automatic_checks_follow_the_settings()
{
    QFETCH(QByteArray, auto_value);
    QFETCH(QByteArray, url_value);
    QFETCH(bool, checks);
    // Both keys are removed first so that an empty column really means a missing key rather than
    // the value init stored.
    settings_->data.remove(u"auto_check_updates");
    settings_->data.remove(u"update_manifest_url");
    if (!auto_value.isEmpty()) settings_->data.insert(u"auto_check_updates"_s, json::parse(auto_value));
    if (!url_value.isEmpty()) settings_->data.insert(u"update_manifest_url"_s, json::parse(url_value));
    UpdateController& c = make_controller();
    c.check_automatic();
    QCOMPARE(fetcher_->requests.size(), checks ? 1 : 0);
    // A skipped automatic check is silent: it emits no status and shows no box.
    QCOMPARE(status_->count(), 0);
    QCOMPARE(host_->fake_ui.calls.size(), 0);

    // A manual check runs whatever the switch says; without an address the manager refuses it.
    c.check_manual();
    // With a missing or empty address, the manager refuses even a manual check, and the controller
    // shows that failure in a box.
    if (url_value.isEmpty() || url_value == "\"\"") {
        QCOMPARE(statuses().last(), u"检查更新失败：请先在设置中填写有效的 HTTPS 更新清单地址"_s);
        QCOMPARE(host_->fake_ui.of(u"inform"_s).size(), 1);
    } else if (!checks) {
        QCOMPARE(fetcher_->requests.size(), 1);
    }
}

void TestUpdateController::manual_check_refusals()
{
    UpdateController& c = make_controller();
    // The automatic check is still waiting for its reply, so the manual check that follows is
    // refused with the busy text. The manual check still emits its checking status first.
    c.check_automatic();
    c.check_manual();
    QCOMPARE(statuses(), (QStringList{u"正在检查更新…"_s, u"检查更新失败：已有更新任务正在进行"_s}));
    QCOMPARE(host_->fake_ui.of(u"inform"_s).size(), 1);
    QCOMPARE(host_->fake_ui.calls[0].title, u"检查更新失败"_s);
    QCOMPARE(host_->fake_ui.calls[0].content, u"已有更新任务正在进行"_s);
}

void TestUpdateController::question_texts_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("mandatory");
    QTest::addColumn<QByteArray>("notes");
    QTest::addColumn<QString>("content");
    // The notes arrive as JSON. The leading space and the trailing U+3000 ideographic space are
    // trimmed, while the line break inside is kept.
    QTest::newRow("notes trimmed")
        << u"1.4.0"_s << false << QByteArray("\" 修复导入问题\\n改进下载提示\\u3000\"")
        << u"当前版本：1.0.0\n新版本：1.4.0\n\n修复导入问题\n改进下载提示\n\n现在下载并安装吗？"_s;
    // Notes made only of white space count as none. A mandatory release adds one more paragraph
    // before the question.
    QTest::newRow("blank notes, mandatory")
        << u"1.4.0"_s << true << QByteArray("\" \\n \"")
        << u"当前版本：1.0.0\n新版本：1.4.0\n\n发布者没有提供更新说明。\n\n此版本被标记为必须更新。\n\n现在下载并安装吗？"_s;
    QTest::newRow("null notes")
        << u"1.4.0"_s << false << QByteArray("null")
        << u"当前版本：1.0.0\n新版本：1.4.0\n\n发布者没有提供更新说明。\n\n现在下载并安装吗？"_s;
    // The version is shown exactly as the manifest spells it, v prefix included, in the title, the
    // text and the tray notice.
    QTest::newRow("version as published") << u"v1.4.0"_s << false << QByteArray("\"x\"")
                                          << u"当前版本：1.0.0\n新版本：v1.4.0\n\nx\n\n现在下载并安装吗？"_s;
}

void TestUpdateController::question_texts()
{
    QFETCH(QString, version);
    QFETCH(bool, mandatory);
    QFETCH(QByteArray, notes);
    QFETCH(QString, content);
    // Every row runs a manual check on a controller at 1.0.0, the current version in each expected
    // text.
    make_controller().check_manual();
    answer(published(version, mandatory, json::parse(notes)));
    const QList<FakeUi::Call> questions = host_->fake_ui.of(u"confirm"_s);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].title, u"发现新版本 "_s + version);
    QCOMPARE(questions[0].content, content);
    QCOMPARE(questions[0].yes_text, u"下载并安装"_s);
    QCOMPARE(questions[0].cancel_text, u"稍后"_s);
    QCOMPARE(statuses().last(), u"发现新版本 "_s + version);
    QCOMPARE(notices_->at(0).at(1).toString(), u"Qelvar Tamsel "_s + version + u" 已可下载。"_s);
}

void TestUpdateController::declined_question_downloads_nothing()
{
    UpdateController& c = make_controller();
    // The queued false answers the only question asked.
    host_->fake_ui.confirm_answers.enqueue(false);
    c.check_manual();
    answer(published(u"1.4.0"_s, true));  // a required release still waits for consent
    // Only the check's own request exists, so declining started no download.
    QCOMPARE(fetcher_->requests.size(), 1);
    QVERIFY(!c.dialog);
    QCOMPARE(statuses().last(), u"发现新版本 1.4.0"_s);
}

void TestUpdateController::install_flow_data()
{
    QTest::addColumn<bool>("install_now");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("box");  // the information box after the second question, if any
    QTest::addColumn<int>("hand_overs");
    QTest::newRow("installed") << true << false << true << QString() << 1;
    QTest::newRow("later") << false << false << true << QString() << 0;
    QTest::newRow("busy") << true << true << true << u"暂时无法安装"_s << 0;
    QTest::newRow("cannot start") << true << false << false << u"无法启动安装程序"_s << 0;
}

void TestUpdateController::install_flow()
{
    QFETCH(bool, install_now);
    QFETCH(bool, busy);
    QFETCH(bool, starts);
    QFETCH(QString, box);
    QFETCH(int, hand_overs);

    UpdateController& c = make_controller();
    host_->is_busy = busy;
    launch_result_ = starts;
    // Two answers are queued. The first consents to the download, and the second answers whether
    // to quit and install now.
    host_->fake_ui.confirm_answers.enqueue(true);
    host_->fake_ui.confirm_answers.enqueue(install_now);
    c.check_manual();
    answer(published());

    // The download runs under its dialog.
    QVERIFY(c.dialog);
    // The QPointer notices when the widget is deleted, which the controller's own pointer cannot
    // show once it has been cleared.
    QPointer<DownloadDialog> dialog = c.dialog;
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->parentWidget(), &host_->window);
    QCOMPARE(dialog->heading->text(), u"正在下载 Qelvar Tamsel 1.4.0"_s);
    // The check was the first request and the download is the second.
    QCOMPARE(fetcher_->requests.size(), 2);
    const QByteArray installer = installer_bytes();
    // Each push also states the full length of 2000, so 1000 bytes received show as 50 percent.
    fetcher_->last()->push(installer.left(1000), installer.size());
    QCOMPARE(dialog->progress->value(), 50);
    fetcher_->last()->push(installer.mid(1000), installer.size());
    fetcher_->last()->finish();

    // The controller drops its pointer at once, while the widget is deleted later through the
    // event loop, hence QTRY.
    QVERIFY(!c.dialog);
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(statuses().last(), u"版本 1.4.0 已下载并通过校验"_s);
    const QList<FakeUi::Call> questions = host_->fake_ui.of(u"confirm"_s);
    QCOMPARE(questions.size(), 2);
    QCOMPARE(questions[1].title, u"更新已准备好"_s);
    QCOMPARE(questions[1].content,
             u"安装包已通过签名和 SHA-256 校验。程序将退出并启动安装向导，待办、配置和档案数据不会被删除。"_s);
    QCOMPARE(questions[1].yes_text, u"退出并安装"_s);
    QCOMPARE(questions[1].cancel_text, u"稍后"_s);

    // The file name is built from the published version. The path uses native separators, as
    // passed to the launcher and named in the boxes.
    const QString path = QDir::toNativeSeparators(dir_->filePath(u"downloads/Qelvar-Tamsel-1.4.0-win64-setup.exe"_s));
    QVERIFY(QFile::exists(path));  // the installer stays whatever happens next
    // Nothing is started while work is in progress or without the second consent.
    QCOMPARE(launched_, install_now && !busy ? QStringList{path} : QStringList{});
    // Only the "installed" row hands over. A busy host shows a box instead of launching, and a
    // launch that returns false shows the path in a box.
    QCOMPARE(host_->hand_overs, hand_overs);
    const QList<FakeUi::Call> informs = host_->fake_ui.of(u"inform"_s);
    QCOMPARE(informs.size(), box.isEmpty() ? 0 : 1);
    if (box == u"暂时无法安装") QCOMPARE(informs[0].content, u"请等待当前归档、拍摄或档案核对任务完成后再安装更新。"_s);
    if (box == u"无法启动安装程序") QCOMPARE(informs[0].content, path);
    if (!box.isEmpty()) QCOMPARE(informs[0].title, box);
    QCOMPARE(statuses().last(), u"版本 1.4.0 已下载并通过校验"_s);
}

void TestUpdateController::installer_changed_before_the_start_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("message");  // "{dir}" stands for the download folder
    QTest::addColumn<bool>("file_stays");
    QTest::newRow("replaced, same length") << u"replace"_s << u"安装包 SHA-256 校验失败，已拒绝安装"_s << false;
    QTest::newRow("replaced, longer") << u"grow"_s << u"安装包大小不一致：预期 2000，实际 2001"_s << false;
    QTest::newRow("removed") << u"remove"_s << u"No such file or directory: {file}"_s << false;
#ifdef Q_OS_UNIX
    // The same bytes, but the folder no longer keeps others out.
    QTest::newRow("folder opened to all") << u"open folder"_s << u"更新下载目录不安全：{dir}"_s << true;
    QTest::newRow("folder swapped for a link") << u"link folder"_s << u"更新下载目录不安全：{dir}"_s << true;
#endif
}

void TestUpdateController::installer_changed_before_the_start()
{
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(bool, file_stays);
    UpdateController& c = make_controller();
    // Every question is answered yes, so the flow reaches the second question without any queued
    // answers.
    host_->fake_ui.default_confirm = true;
    const QString folder = dir_->filePath(u"downloads"_s);
    const QString path = QDir::toNativeSeparators(folder + u"/Qelvar-Tamsel-1.4.0-win64-setup.exe"_s);
    // The placeholders are filled with native paths, the form in which failures name them.
    message.replace(u"{dir}"_s, QDir::toNativeSeparators(folder)).replace(u"{file}"_s, path);
    int tampered = 0;
    // The hook runs inside the second question, after the download passed verification and before
    // the controller receives consent. Whatever it changes must therefore be caught by a check
    // made just before the installer would start.
    host_->hooked_ui.while_asking = [&](const QString& title) {
        if (title != u"更新已准备好") return;
        ++tampered;
        if (change == u"replace" || change == u"grow") {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
            // Writing 2000 bytes keeps the signed size but changes the digest. Writing 2001 bytes
            // fails the size check first.
            file.write(QByteArray(change == u"grow" ? 2001 : 2000, 'X'));
        }
        if (change == u"remove") QFile::remove(path);
#ifdef Q_OS_UNIX
        // Mode 0777 leaves the file intact but makes the folder writable by everyone.
        if (change == u"open folder") ::chmod(QFile::encodeName(folder).constData(), 0777);
        if (change == u"link folder") {
            const QString moved = dir_->filePath(u"moved"_s);
            // The folder is moved away and a symbolic link takes its name, so the old path reaches
            // the same bytes through a link.
            QDir().rename(folder, moved);
            QFile::link(moved, folder);
        }
#endif
    };
    c.check_manual();
    answer(published());
    fetcher_->last()->push(installer_bytes());
    fetcher_->last()->finish();

    // The hook acted exactly once, so the change happened after the first verification.
    QCOMPARE(tampered, 1);
    QVERIFY(launched_.isEmpty());
    QCOMPARE(host_->hand_overs, 0);
    QCOMPARE(statuses().last(), u"更新下载失败："_s + message);
    const QList<FakeUi::Call> informs = host_->fake_ui.of(u"inform"_s);
    QCOMPARE(informs.size(), 1);
    QCOMPARE(informs[0].title, u"更新下载失败"_s);
    QCOMPARE(informs[0].content, message);
    // A file that fails the content checks is removed. When the folder is found unsafe, the file
    // is left where it is.
    QCOMPARE(QFileInfo::exists(path), file_stays);
}

void TestUpdateController::download_failures()
{
    UpdateController& c = make_controller();
    host_->fake_ui.default_confirm = true;
    c.check_manual();
    answer(published());
    QVERIFY(c.dialog);
    // 998 of the 2000 signed bytes followed by a clean finish fails the size check, closes the
    // dialog and shows the failure in a box.
    fetcher_->last()->push(installer_bytes().left(998));
    fetcher_->last()->finish();
    QVERIFY(!c.dialog);
    QCOMPARE(statuses().last(), u"更新下载失败：安装包大小不一致：预期 2000，实际 998"_s);
    const QList<FakeUi::Call> informs = host_->fake_ui.of(u"inform"_s);
    QCOMPARE(informs.size(), 1);
    QCOMPARE(informs[0].title, u"更新下载失败"_s);
    QCOMPARE(informs[0].content, u"安装包大小不一致：预期 2000，实际 998"_s);
    QVERIFY(launched_.isEmpty());

    // A download that cannot even begin still closes its dialog: a folder with content stands where the part file
    // goes and cannot be removed.
    QVERIFY(QDir().mkpath(dir_->filePath(u"downloads/Qelvar-Tamsel-1.4.0-win64-setup.exe.part/kept"_s)));
    // A fresh check is needed to get a new question and consent. The consent then starts a
    // download that fails before any request.
    c.check_manual();
    answer(published());
    // The dialog is already gone when answer returns, because the failure is handled before that.
    QVERIFY(!c.dialog);
    QCOMPARE(host_->fake_ui.of(u"inform"_s).size(), 2);
    QVERIFY(statuses().last().startsWith(u"更新下载失败："_s));
}

void TestUpdateController::cancelled_download_is_quiet()
{
    UpdateController& c = make_controller();
    host_->fake_ui.default_confirm = true;
    c.check_manual();
    answer(published());
    QPointer<DownloadDialog> dialog = c.dialog;
    QVERIFY(dialog);
    // Clicking cancel stops the download. The cancellation appears in the status but is never
    // shown in a box.
    dialog->cancel_button->click();
    QVERIFY(!c.dialog);
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(statuses().last(), u"更新下载失败：已取消更新下载"_s);
    QCOMPARE(host_->fake_ui.of(u"inform"_s).size(), 0);
    QVERIFY(!c.manager->downloading());
}

void TestUpdateController::second_consent_keeps_one_dialog()
{
    UpdateController& c = make_controller();
    host_->fake_ui.default_confirm = true;
    c.check_manual();
    answer(published());
    QPointer<DownloadDialog> first = c.dialog;
    QVERIFY(first);
    // A scheduled check during the download is refused by the manager in silence; a consent given to an older
    // question now must not open a dialog that no download would ever close.
    c._start_download(published());
    // The controller still holds the first dialog, and there is no third request.
    QCOMPARE(c.dialog, first);
    QCOMPARE(fetcher_->requests.size(), 2);
    // Finishing the one running download closes the one dialog.
    fetcher_->last()->push(installer_bytes());
    fetcher_->last()->finish();
    QVERIFY(!c.dialog);
}

void TestUpdateController::dialog_progress_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("detail");
    // The percentage is received*100/total rounded down, and megabytes are bytes/1048576 shown to
    // one decimal. So 5242880 of 10485760 gives 50 and 5.0 MB / 10.0 MB.
    QTest::newRow("half") << qint64(5242880) << qint64(10485760) << 50 << u"5.0 MB / 10.0 MB"_s;
    // 999 of 1000 is 99.9 percent, shown as 99. Both sizes are below 0.05 MB, so both read 0.0.
    QTest::newRow("never rounds up") << qint64(999) << qint64(1000) << 99 << u"0.0 MB / 0.0 MB"_s;
    // More bytes than announced keep the bar at 100, while the text shows the real count: 12000000
    // bytes is 11.4 MB.
    QTest::newRow("more than announced") << qint64(12000000) << qint64(10485760) << 100 << u"11.4 MB / 10.0 MB"_s;
    // With a total of -1 (unknown) or 0, the bar stays at 0 and only the amount received is shown.
    // For example, 1572864 bytes is 1.5 MB.
    QTest::newRow("no length") << qint64(1572864) << qint64(-1) << 0 << u"已下载 1.5 MB"_s;
    QTest::newRow("nothing yet") << qint64(0) << qint64(0) << 0 << u"已下载 0.0 MB"_s;
}

void TestUpdateController::dialog_progress()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, value);
    QFETCH(QString, detail);
    DownloadDialog dialog(u"1.4.0"_s);
    QCOMPARE(dialog.progress->value(), 0);
    QCOMPARE(dialog.progress->minimum(), 0);
    QCOMPARE(dialog.progress->maximum(), 100);
    // set_progress changes only the bar and the detail line. The status line keeps its connecting
    // text.
    dialog.set_progress(received, total);
    QCOMPARE(dialog.progress->value(), value);
    QCOMPARE(dialog.detail->text(), detail);
    QCOMPARE(dialog.status->text(), u"正在连接更新服务器…"_s);
}

void TestUpdateController::dialog_cancel_keeps_it_open()
{
    DownloadDialog dialog(u"v2.0.0"_s);
    QCOMPARE(dialog.windowTitle(), u"正在下载更新"_s);
    QCOMPARE(dialog.heading->text(), u"正在下载 Qelvar Tamsel v2.0.0"_s);
    QCOMPARE(dialog.cancel_button->text(), u"取消下载"_s);
    QVERIFY(dialog.minimumWidth() >= 460);
    QSignalSpy cancel(&dialog, &DownloadDialog::cancelRequested);
    dialog.show();
    // Escape and close each emit cancelRequested once, and the dialog stays visible after both.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(cancel.count(), 1);
    QVERIFY(dialog.isVisible());
    dialog.close();
    QCOMPARE(cancel.count(), 2);
    QVERIFY(dialog.isVisible());
}

QTEST_MAIN(TestUpdateController)
#include "test_update_controller.moc"
