/*
 * Desktop side of the UI port. Confirmations and notices are modal fluent message boxes, and file
 * and folder choices use Qt's standard static dialogs; each of these blocks until the dialog
 * closes.
 */
#include "core/ui_port.h"

#include <QDesktopServices>
#include <QFileDialog>

#include "fluent/button.h"
#include "fluent/message_box.h"

namespace tamsel {

bool DesktopUi::confirm(QWidget* parent, const QString& title, const QString& content, const QString& yes_text,
                        const QString& cancel_text)
{
    fluent::MessageBox box(title, content, parent);
    // An empty label keeps the message box's own button text.
    if (!yes_text.isEmpty()) box.yesButton->setText(yes_text);
    if (!cancel_text.isEmpty()) box.cancelButton->setText(cancel_text);
    // Anything other than acceptance returns false.
    return box.exec() == QDialog::Accepted;
}

void DesktopUi::inform(QWidget* parent, const QString& title, const QString& content)
{
    fluent::MessageBox box(title, content, parent);
    box.exec();
}

QStringList DesktopUi::open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter)
{
    // Cancelling gives an empty list; the single-file and directory choices below give an empty
    // string.
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString DesktopUi::open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString DesktopUi::save_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

QString DesktopUi::existing_directory(QWidget* parent, const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

void DesktopUi::open_url(const QUrl& url)
{
    // The result of openUrl is dropped, so a failed launch goes unreported.
    QDesktopServices::openUrl(url);
}

}  // namespace tamsel
