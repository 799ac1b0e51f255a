/*
 * Stands in for the network in update tests: the fetcher records each request and returns a new
 * reply that stays open until the test drives it. Pushed body bytes queue in the reply's buffer
 * and readData hands them out; finish ends the reply, optionally with an error, and abort empties
 * the buffer and finishes as cancelled. Replies are held through QPointer, so a reply deleted by
 * its reader leaves a null entry.
 */
#pragma once

// A fetcher whose replies the test drives: it pushes body bytes and finishes them, with or without an error.

#include "update/updater.h"

#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <cstring>

namespace tamsel::test {

class FakeReply final : public QNetworkReply {
    Q_OBJECT

public:
    explicit FakeReply(const QNetworkRequest& request)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        // Unbuffered, so every read goes straight to readData on the fake's own buffer.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Delivers body bytes; `total` is the length the server announced (-1: none).
    void push(const QByteArray& data, qint64 total = -1)
    {
        buffer_.append(data);
        delivered_ += data.size();
        emit readyRead();
        // Progress reports the running total of pushed bytes, and only while the reply is
        // unfinished.
        if (!isFinished()) emit downloadProgress(delivered_, total);
    }

    void finish(NetworkError error = NoError, const QString& text = {})
    {
        // A second finish, such as an abort after completion, emits nothing again.
        if (isFinished()) return;
        if (error != NoError) {
            setError(error, text);
            emit errorOccurred(error);
        }
        setFinished(true);
        emit finished();
    }

    // As Qt does: the reply ends at once as cancelled.
    void abort() override
    {
        aborted = true;
        buffer_.clear();
        finish(OperationCanceledError, QStringLiteral("Operation canceled"));
    }

    qint64 bytesAvailable() const override { return buffer_.size() + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }
    qint64 delivered() const { return delivered_; }
    qint64 unread() const { return buffer_.size(); }

    bool aborted = false;

protected:
    qint64 readData(char* data, qint64 max) override
    {
        // With 10 bytes queued and max 4, it copies 4 and leaves 6 for the next read.
        const qint64 n = std::min<qint64>(max, buffer_.size());
        std::memcpy(data, buffer_.constData(), static_cast<size_t>(n));
        buffer_.remove(0, n);
        return n;
    }

private:
    QByteArray buffer_;
    qint64 delivered_ = 0;
};

class FakeFetcher final : public UpdateFetcher {
public:
    QNetworkReply* get(const QNetworkRequest& request) override
    {
        requests.append(request);
        auto* reply = new FakeReply(request);
        replies.append(reply);
        return reply;
    }

    // Null when nothing was fetched or the newest reply has been deleted.
    FakeReply* last() const { return replies.isEmpty() ? nullptr : replies.last().data(); }

    QList<QNetworkRequest> requests;
    QList<QPointer<FakeReply>> replies;
};

}  // namespace tamsel::test
