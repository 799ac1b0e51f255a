#include "forms/ui_port.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "fluent/button.h"
#include "fluent/message_box.h"

namespace tamsel {

QString desktop_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString desktop_file(const QString& name)
{
    return QDir::toNativeSeparators(QDir(desktop_folder()).filePath(name));
}

bool DesktopUi::confirm(QWidget* parent, const QString& title, const QString& content, const QString& yes_text,
                        const QString& cancel_text)
{
    fluent::MessageBox box(title, content, parent);
    if (!yes_text.isEmpty()) box.yesButton->setText(yes_text);
    if (!cancel_text.isEmpty()) box.cancelButton->setText(cancel_text);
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
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString DesktopUi::open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString DesktopUi::save_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                                  const QString& default_suffix)
{
    // What getSaveFileName does, plus the default suffix it has no argument for.
    QFileDialog dialog(parent, caption, path, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!default_suffix.isEmpty()) dialog.setDefaultSuffix(default_suffix);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

QString DesktopUi::existing_directory(QWidget* parent, const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

void DesktopUi::open_url(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

}  // namespace tamsel
