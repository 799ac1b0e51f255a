// The main window's handling of what cuts across its pages: dropped files, closing and the change of page.

#include "shell/main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QThread>
#include <QUrl>

#include <exception>

using namespace Qt::StringLiterals;

namespace tamsel {

bool Window::audit_running() const
{
    const QThread* worker = audit_worker ? audit_worker() : nullptr;
    return worker && worker->isRunning();
}

bool Window::import_running() const
{
    for (const ImportWorkflow* flow : import_workflows_)
        if (flow->importing())
            return true;
    return false;
}

bool Window::capture_pending() const
{
    for (const ImportWorkflow* flow : import_workflows_)
        if (flow->capture_pending())
            return true;
    return false;
}

void Window::dragEnterEvent(QDragEnterEvent* event)
{
    try {
        // Before the import pages exist nothing can be importing; the drop builds them (dropEvent).
        if (!event->mimeData()->hasUrls() || import_running())
            return;
        event->acceptProposedAction();
    } catch (const std::exception& e) {
        notify(u"无法接收文件"_s, QString::fromUtf8(e.what()), true);
    }
}

void Window::dropEvent(QDropEvent* event)
{
    try {
        // A drop in the first moment, before the pages are built, builds them now, as a click on an entry does.
        if (!constructed_)
            finish_reported();
        if (!constructed_ || !active_workflow)
            return;
        QStringList paths;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        ImportWorkflow* target = active_workflow;
        target->add_files(paths);
        switchTo(target->import_page());
        event->acceptProposedAction();
    } catch (const std::exception& e) {
        notify(u"无法接收文件"_s, QString::fromUtf8(e.what()), true);
    }
}

void Window::closeEvent(QCloseEvent* event)
{
    try {
        if (minimize_to_tray && !force_exit) {
            event->ignore();
            hide();
            emit hiddenToTray();
            return;
        }
        if (audit_running()) {
            notify(u"正在核对"_s, u"请等待核对结束后关闭。"_s, true);
            event->ignore();
            return;
        }
        if (import_running() || capture_pending()) {
            notify(u"正在处理"_s, u"请等待本次归档或拍摄完成后关闭。"_s, true);
            event->ignore();
            return;
        }
        for (ImportWorkflow* flow : import_workflows_)
            flow->stop_camera();
        fluent::FluentWindow::closeEvent(event);
    } catch (const std::exception& e) {
        // Closing in an unknown state could lose work: stay open and say why.
        event->ignore();
        notify(u"无法关闭"_s, QString::fromUtf8(e.what()), true);
    }
}

void Window::workflow_changed()
{
    QWidget* current = stackedWidget->currentWidget();
    for (ImportWorkflow* flow : import_workflows_) {
        if (flow->import_page() == current)
            active_workflow = flow;
        else if (flow->camera_connected() && !flow->capture_pending())
            flow->stop_camera();
    }
}

}  // namespace tamsel
