/*
 * Starts the process and reports any start-up failure. main sets the application's identity and
 * Qt's Chinese texts, then run claims the single instance, builds the main window with its hidden
 * pages left for after the first paint, wires the tray and the second-launch activation, and
 * enters the event loop. Every start-up failure goes to one reporter from StartupPorts, a message
 * box by default, and ends with exit code 1. A second instance ends with 0. The flag `failed` is
 * shared by the activation handler and construction_failed, so a late failure is not undone by a
 * restore.
 */
#include "shell/application.h"

#include "core/error.h"
#include "platform/platform.h"
#include "shell/main_window.h"
#include "shell/tray.h"
#include "shell/tray_controller.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

const QString kFailureTitle = u"Tamsel无法启动"_s;

// An Error gives its own message; any other exception's what() is read as UTF-8.
QString error_text(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

void show_critical(const QString& title, const QString& text)
{
    QMessageBox::critical(nullptr, title, text);
}

int run(QApplication& app, const StartupPorts& ports)
{
    // A reporter from the ports replaces the message box, e.g. print_critical for headless runs.
    const auto critical = ports.critical ? ports.critical : show_critical;

    SingleInstance guard(&app, ports.instance_name);
    try {
        // False means another process already holds the instance name, so this one ends quietly
        // with code 0.
        if (!guard.start())
            return 0;
    } catch (const FileError& e) {
        // Only FileError is caught here; any other exception reaches main's catch and gets the
        // longer message.
        critical(kFailureTitle, e.message());
        return 1;
    }

    const QIcon icon(asset_path(u"app-logo.png"_s));

    std::unique_ptr<Window> window;
    try {
        // No parent; FirstPageFirst builds only the stores, the to-do page and the navigation now.
        window = std::make_unique<Window>(QString(), nullptr, Window::Construction::FirstPageFirst);
    } catch (const std::exception& e) {
        critical(kFailureTitle, u"请检查配置文件及档案库目录是否可读写。\n\n"_s + error_text(e));
        return 1;
    }

    QApplication::setWindowIcon(icon);
    window->setWindowIcon(icon);
    window->todo_window->setWindowIcon(icon);

    DesktopTray desktop_tray;
    // desktop_tray is declared before tray, so it outlives the controller that refers to it.
    TrayController tray(&app, window.get(), icon, ports.tray ? *ports.tray : desktop_tray);
    bool failed = false;
    // A second launch brings the window back, unless the construction has failed and the window is
    // hiding for exit.
    guard.set_activation_handler([&tray, &failed] {
        if (!failed)
            tray.restore_main();
    });
    // The hidden pages are built right after the first paint; their failure ends the start as a failed window does.
    window->construction_failed = [&](const std::exception& e) {
        failed = true;
        window->hide();
        if (tray.tray)
            tray.tray->hide();
        critical(kFailureTitle, u"请检查配置文件及档案库目录是否可读写。\n\n"_s + error_text(e));
        // Ends exec with 1, which run then returns.
        QCoreApplication::exit(1);
    };
    window->show();
    // The loop has not run yet, so the deferred construction posted by the first paint has not
    // happened.
    if (ports.shown)
        ports.shown(window.get());
    return QApplication::exec();
}

}  // namespace

QString asset_path(const QString& name)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // canonicalFilePath is empty when the path cannot be resolved; then the plain application
    // folder serves.
    const QString folder = program.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(program).path();
    return QDir(folder).absoluteFilePath(u"assets/"_s + name);
}

bool install_qt_translations(const QString& folder)
{
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // Parented to the application so it lives as long as the application; if loading or installing
    // fails, the unique_ptr deletes it.
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(u"qtbase_zh_CN"_s, from) || !QCoreApplication::installTranslator(translator.get()))
        return false;
    translator.release();  // the application owns it
    return true;
}

void print_critical(const QString& title, const QString& text)
{
    // One UTF-8 buffer, one write, then a flush so the text is out even if the process ends right
    // after.
    const QByteArray bytes = (title + u'\n' + text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

int main(int argc, char* argv[], const StartupPorts& ports)
{
    platform::set_app_user_model_id(u"Qelvar.Tamsel"_s);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Qelvar Tamsel"_s);
    QApplication::setOrganizationName(u"Qelvar"_s);
    install_qt_translations();  // before anything can show a standard box
    // Any other error of start-up gets the same message as a failed window, rather than an abrupt end.
    try {
        return run(app, ports);
    } catch (const std::exception& e) {
        // run may have thrown before it chose its reporter, so the choice is made again here.
        const auto critical = ports.critical ? ports.critical : show_critical;
        critical(kFailureTitle, u"请检查配置文件及档案库目录是否可读写。\n\n"_s + error_text(e));
        return 1;
    }
}

}  // namespace tamsel
