/*
 * Records each UiPort call as a Call appended to `calls`, in the order the code under test makes
 * them, and answers every dialog-like call from a queue that the test fills beforehand. Each
 * answer is dequeued once, so the n-th call of a kind receives the n-th queued answer.
 * open_file_name and save_file_name draw from the same queue, so their answers are consumed in the
 * order those two calls interleave. `of` filters the record by kind for assertions.
 */
#pragma once

// A UiPort for tests: records every call and answers from scripted queues (confirm answers, dialog results).
// Unscripted confirmations answer `default_confirm`; unscripted dialogs answer "cancelled" (empty).

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "forms/ui_port.h"

namespace tamsel {

class FakeUi final : public UiPort {
public:
    // One record per call; fields a kind does not take stay default-constructed, so tests can
    // check single fields without caring about the rest.
    struct Call {
        QString kind;  // "confirm", "inform", "open_file_names", "open_file_name", "save_file_name",
                       // "existing_directory", "open_url"
        QWidget* parent = nullptr;
        QString title;    // title or caption
        QString content;  // content, start folder or proposed path
        QString yes_text;
        QString cancel_text;
        QString filter;
        QUrl url;
        QString default_suffix;  // save_file_name
    };

    QList<Call> calls;
    QQueue<bool> confirm_answers;
    bool default_confirm = false;
    QQueue<QStringList> file_names_answers;
    // Shared queue: with {"a.csv", "b.csv"} queued, an open_file_name followed by a save_file_name
    // gets "a.csv" and then "b.csv".
    QQueue<QString> file_name_answers;  // open_file_name and save_file_name
    QQueue<QString> directory_answers;

    bool confirm(QWidget* parent, const QString& title, const QString& content, const QString& yes_text = {},
                 const QString& cancel_text = {}) override
    {
        // The brace list follows Call's field order (kind, parent, title, content, yes_text,
        // cancel_text, filter, url, default_suffix); reordering Call's fields would silently shift
        // every record built this way.
        calls.append({QStringLiteral("confirm"), parent, title, content, yes_text, cancel_text, {}, {}, {}});
        // Example: confirm_answers {true} with default_confirm false makes the first confirm
        // return true and every later one false.
        return confirm_answers.isEmpty() ? default_confirm : confirm_answers.dequeue();
    }

    void inform(QWidget* parent, const QString& title, const QString& content) override
    {
        calls.append({QStringLiteral("inform"), parent, title, content, {}, {}, {}, {}, {}});
    }

    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) override
    {
        calls.append({QStringLiteral("open_file_names"), parent, caption, dir, {}, {}, filter, {}, {}});
        // The emptiness check comes first because dequeue requires a non-empty queue.
        return file_names_answers.isEmpty() ? QStringList() : file_names_answers.dequeue();
    }

    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        calls.append({QStringLiteral("open_file_name"), parent, caption, dir, {}, {}, filter, {}, {}});
        return file_name_answers.isEmpty() ? QString() : file_name_answers.dequeue();
    }

    QString save_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                           const QString& default_suffix = {}) override
    {
        calls.append({QStringLiteral("save_file_name"), parent, caption, path, {}, {}, filter, {}, default_suffix});
        return file_name_answers.isEmpty() ? QString() : file_name_answers.dequeue();
    }

    QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) override
    {
        calls.append({QStringLiteral("existing_directory"), parent, caption, dir, {}, {}, {}, {}, {}});
        return directory_answers.isEmpty() ? QString() : directory_answers.dequeue();
    }

    void open_url(const QUrl& url) override
    {
        // The port's open_url takes no parent widget, so the record keeps a null parent and
        // carries only the url.
        calls.append({QStringLiteral("open_url"), nullptr, {}, {}, {}, {}, {}, url, {}});
    }

    // Calls of one kind, in order.
    QList<Call> of(const QString& kind) const
    {
        // Copies the matching records in call order; changing the result does not touch `calls`.
        QList<Call> result;
        for (const Call& c : calls)
            if (c.kind == kind) result.append(c);
        return result;
    }
};

}  // namespace tamsel
