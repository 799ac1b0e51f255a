/*
 * Desktop side of UiPort: message boxes through the fluent MessageBox and file choices through
 * QFileDialog, each returning false or an empty result on cancel. Also holds path helpers for
 * saving: a path on the desktop, a default suffix for a bare name, and a question before
 * overwriting a file other than the one chosen.
 */
#include "forms/ui_port.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/text.h"
#include "fluent/button.h"
#include "fluent/message_box.h"

namespace tamsel {

QString desktop_folder()
{
    // Empty when Qt cannot determine the desktop location.
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString desktop_file(const QString& name)
{
    // The name is joined to the desktop folder and given native separators, so on Windows the
    // whole path uses backslashes.
    return QDir::toNativeSeparators(QDir(desktop_folder()).filePath(name));
}

QString with_suffix(const QString& chosen, const QString& suffix)
{
    // A name that already has a suffix, as file_suffix sees it, is returned unchanged.
    if (!file_suffix(QFileInfo(chosen).fileName()).isEmpty()) return chosen;
    QString path = chosen;
    // "结果." has no suffix either: its closing dots go, so the name does not get a doubled one.
    while (path.endsWith(u'.') && !QFileInfo(path.chopped(1)).fileName().isEmpty()) path.chop(1);
    return path + suffix;
}

bool may_write_as(UiPort& ui, QWidget* parent, const QString& chosen, const QString& path)
{
    // No question is asked when the final path is the chosen one or nothing exists there.
    if (path == chosen || !QFileInfo::exists(path)) return true;
    return ui.confirm(parent, QStringLiteral("确认另存为"),
                      QFileInfo(path).fileName() + QStringLiteral(" 已存在。\n要替换它吗？"), QStringLiteral("替换"),
                      QStringLiteral("取消"));
}

bool DesktopUi::confirm(QWidget* parent, const QString& title, const QString& content, const QString& yes_text,
                        const QString& cancel_text)
{
    fluent::MessageBox box(title, content, parent);
    // An empty text keeps the box's own button label.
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
    // The dialog adds this suffix when the typed name has none.
    if (!default_suffix.isEmpty()) dialog.setDefaultSuffix(default_suffix);
    if (dialog.exec() != QDialog::Accepted) return {};
    // The first selected file, or empty when the selection is empty.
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
