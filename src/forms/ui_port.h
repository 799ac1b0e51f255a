#pragma once

// What pages ask of the desktop: confirmations, notices, file dialogs and the default handlers. The program uses
// DesktopUi; tests give a fake that records the calls and answers as scripted.

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace tamsel {

class UiPort {
public:
    virtual ~UiPort() = default;

    // A modal question (the widget layer's MessageBox); true when confirmed. Empty button texts keep the defaults
    // "OK" and "Cancel".
    virtual bool confirm(QWidget* parent, const QString& title, const QString& content, const QString& yes_text = {},
                         const QString& cancel_text = {}) = 0;

    // A modal notice with the default buttons; either one only closes it.
    virtual void inform(QWidget* parent, const QString& title, const QString& content) = 0;

    // File dialogs; an empty result (or list) means the user cancelled.
    virtual QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter) = 0;
    virtual QString open_file_name(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter) = 0;
    // `default_suffix` ("xlsx", no dot) is added by the dialog to a name typed without a suffix, before its own
    // overwrite question, so the question is about the file that will be written.
    virtual QString save_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                                   const QString& default_suffix = {}) = 0;
    virtual QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) = 0;

    // The desktop's default handler; its result is not looked at.
    virtual void open_url(const QUrl& url) = 0;
};

// The folder a save dialog proposes its file in: the user's desktop. Not the working folder, which for a program
// started from the Start menu is its installation folder, where the user cannot write.
QString desktop_folder();

// `name` in desktop_folder(), with the system's separators: the file a save dialog proposes.
QString desktop_file(const QString& name);

// The file an export of type `suffix` (".xlsx") is written as when the save dialog answered `chosen`: a name without
// a suffix of its own gets `suffix`, after its closing dots go ("结果." gives "结果.xlsx", where Windows would drop
// the dot and leave a file no program opens). Other names stay as chosen.
QString with_suffix(const QString& chosen, const QString& suffix);

// Whether an export may be written as `path` when the dialog asked about `chosen` only: the same name, nothing of
// the name `path` yet, or the user agrees to replace it.
bool may_write_as(UiPort& ui, QWidget* parent, const QString& chosen, const QString& path);

class DesktopUi final : public UiPort {
public:
    bool confirm(QWidget* parent, const QString& title, const QString& content, const QString& yes_text = {},
                 const QString& cancel_text = {}) override;
    void inform(QWidget* parent, const QString& title, const QString& content) override;
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) override;
    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString save_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                           const QString& default_suffix = {}) override;
    QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) override;
    void open_url(const QUrl& url) override;
};

}  // namespace tamsel
