#include "core/workers.h"

#include "core/error.h"

#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <exception>

namespace tamsel {

using namespace Qt::StringLiterals;

namespace {

void register_types()
{
    static const bool registered = [] {
        qRegisterMetaType<tamsel::ImportResult>();
        qRegisterMetaType<tamsel::AuditResult>();
        return true;
    }();
    Q_UNUSED(registered);
}

// The user's text of whatever a file's import threw.
QString error_text(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"未知错误"_s;
    }
}

}  // namespace

int import_progress(qsizetype index, qsizetype count)
{
    const double fraction = static_cast<double>(index + 1) / static_cast<double>(count);
    return static_cast<int>(std::nearbyint(fraction * 100.0));  // the default rounding mode: half to even
}

AuditWorker::AuditWorker(Archive archive_) : archive(std::move(archive_))
{
    register_types();
}

void AuditWorker::run()
{
    try {
        AuditResult outcome;
        try {
            outcome.statuses = archive.audit();
        } catch (...) {
            outcome.statuses.clear();
            outcome.error = error_text(std::current_exception());
        }
        emit result(outcome);
    } catch (...) {
        // Nothing may leave a thread's run; only an out-of-memory in the emission itself gets here.
    }
}

ImportWorker::ImportWorker(Archive archive_, QStringList files_, ImportMetadata metadata_)
    : archive(std::move(archive_)), files(std::move(files_)), metadata(std::move(metadata_))
{
    register_types();
}

void ImportWorker::run()
{
    try {
        import_all();
    } catch (...) {
        // Nothing may leave a thread's run; only an out-of-memory outside the per-file guard gets here.
    }
}

void ImportWorker::import_all()
{
    ImportResult outcome;
    const qsizetype count = files.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString& source = files[i];
        try {
            if (!QImageReader(source).canRead()) throw ValueError(u"文件不是可读取的图片"_s);
            const bool added = archive.add(source, metadata.day, metadata.category, metadata.kind, metadata.subject,
                                           metadata.note, metadata.details);
            if (added)
                ++outcome.added;
            else
                ++outcome.skipped;
            outcome.succeeded.append(source);
        } catch (const NotDurableError& e) {
            // Its row is committed and names its copy: archived, though perhaps not lasting. Imported again, it
            // would only be skipped as a duplicate.
            ++outcome.added;
            outcome.succeeded.append(source);
            outcome.unconfirmed.emplace_back(QFileInfo(source).fileName(), e.message());
        } catch (...) {
            outcome.failures.append(QFileInfo(source).fileName() + u": "_s + error_text(std::current_exception()));
        }
        emit progress(import_progress(i, count));
    }
    emit result(outcome);
}

}  // namespace tamsel
