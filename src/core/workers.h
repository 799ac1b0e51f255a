#pragma once

// Background workers for archive checks and photo imports.
//
// Each worker is created without a parent for one run, owns copies of its inputs and reports through queued
// signals; it cannot be cancelled. Never destroy one while it runs: replace it after it finished, with
// deleteLater.

#include "core/archive.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

#include <utility>
#include <vector>

namespace tamsel {

// What applies to every file of one import batch: the arguments of Archive::add besides the source.
struct ImportMetadata {
    QString day;
    QString category;
    QString kind;
    QString subject;
    QString note;
    DetailsMap details;
};

struct ImportResult {
    int added = 0;
    int skipped = 0;
    QStringList failures;   // "<file name>: <error text>", in file order
    QStringList succeeded;  // the source paths added or skipped, as given, in order
    // Photos added (counted and listed above) whose record could not be confirmed on disk, in file order: the file's
    // name and the not-lasting text.
    std::vector<std::pair<QString, QString>> unconfirmed;
};

struct AuditResult {
    QHash<QString, QString> statuses;  // record id to file status; empty on failure
    QString error;                     // empty on success
};

// Percent of a batch done after file `index` (from 0) of `count`, rounded half to even.
int import_progress(qsizetype index, qsizetype count);

class AuditWorker final : public QThread {
    Q_OBJECT
public:
    explicit AuditWorker(Archive archive);

    const Archive archive;

signals:
    void result(const tamsel::AuditResult& result);

protected:
    void run() override;
};

class ImportWorker final : public QThread {
    Q_OBJECT
public:
    ImportWorker(Archive archive, QStringList files, ImportMetadata metadata);

    const Archive archive;
    const QStringList files;
    const ImportMetadata metadata;

signals:
    void progress(int percent);
    void result(const tamsel::ImportResult& result);

protected:
    void run() override;

private:
    void import_all();
};

}  // namespace tamsel

Q_DECLARE_METATYPE(tamsel::ImportResult)
Q_DECLARE_METATYPE(tamsel::AuditResult)
