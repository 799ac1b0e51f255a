// Starting the import of the queue as one batch on a worker thread, and what follows its result: the pruned queue,
// the refreshed search, the failure report and the summary.

#include "core/archive.h"
#include "core/error.h"
#include "core/files.h"
#include "core/settings.h"
#include "core/text.h"
#include "forms/ui_port.h"
#include "fluent/fluent.h"
#include "photo/photo_workflow.h"

#include <QDir>
#include <QSet>
#include <QUrl>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace tamsel {

namespace {

constexpr qsizetype ACTIVITY_NAME_LIMIT = 100;

// Our Error carries its own message; any other exception falls back to what(), read as UTF-8.
QString error_text(const std::exception& e)
{
    if (const auto* ours = dynamic_cast<const Error*>(&e)) return ours->message();
    return QString::fromUtf8(e.what());
}

}  // namespace

// Every line break ends as CRLF. All breaks are first made LF so that an existing CRLF is not
// doubled: "a\r\nb\rc" becomes "a\r\nb\r\nc".
QByteArray import_report_bytes(const QStringList& failures)
{
    QString text = failures.join(u'\n');
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    text.replace(u"\n"_s, u"\r\n"_s);
    return text.toUtf8();
}

void PhotoWorkflow::import_files()
{
    // An empty queue or a batch still running starts nothing, so a running worker is never
    // replaced here.
    if (files.isEmpty() || importing()) return;

    struct Check {
        bool failing;
        QString title;
        QString text;
    };
    std::vector<Check> checks;
    if (is_competition) {
        checks.push_back({source->currentIndex() <= 0, u"请选择数据来源"_s,
                          u"选择“寝室”“学生会”“值日领导”或“值日老师”后再归档。"_s});
        checks.push_back(
            {location->currentIndex() <= 0, u"请选择负责区域"_s, u"选择本批材料对应的寝室楼栋或教学楼后再归档。"_s});
    } else if (is_attendance) {
        checks.push_back(
            {location->currentIndex() <= 0, u"请选择负责区域"_s, u"选择本批签到材料对应的 3号楼或 4号楼后再归档。"_s});
    } else if (is_activity) {
        const QString name = strip_ws(activity_name->text());
        checks.push_back({name.isEmpty(), u"请填写活动名称"_s, u"活动名称用于文件命名和后续检索，填写后再归档。"_s});
        checks.push_back(
            {cp_length(name) > ACTIVITY_NAME_LIMIT, u"活动名称过长"_s, u"活动名称不能超过 100 个字符。"_s});
    }
    // The checks run in order and only the first failing one is shown. On a competition page with
    // neither a source nor an area chosen, only the source is asked for.
    for (const Check& check : checks) {
        if (check.failing) {
            notify(check.title, check.text, true);
            return;
        }
    }

    const ImportMetadata meta = metadata();
    // The worker gets its own copy of the queue, so later edits to `files` do not reach the
    // running batch.
    auto* next = new ImportWorker(archive(), QStringList(files), meta);
    // The page and the shared settings page stay disabled until import_done enables them again.
    page_->setEnabled(false);
    if (QWidget* settings_page = owner.settings_page()) settings_page->setEnabled(false);
    progress->setValue(0);
    progress->show();
    if (worker) worker->deleteLater();  // finished: importing() was false
    worker = next;
    connect(worker, &ImportWorker::progress, progress, &QProgressBar::setValue);
    // Anything import_done throws becomes a notice instead of leaving the slot.
    connect(worker, &ImportWorker::result, this, [this](const ImportResult& result) {
        try {
            import_done(result);
        } catch (const std::exception& e) {
            notify(u"操作未完成"_s, error_text(e), true);
        }
    });
    worker->start();
}

void PhotoWorkflow::import_done(const ImportResult& result)
{
    // Paths that are not in result.succeeded stay queued, in their order, so they can be tried
    // again.
    const QSet<QString> succeeded(result.succeeded.cbegin(), result.succeeded.cend());
    QStringList kept;
    for (const QString& path : files)
        if (!succeeded.contains(path)) kept << path;
    files = kept;

    page_->setEnabled(true);
    // Several workflows share the settings page, so it is enabled again only when no other
    // workflow is still importing.
    bool other_importing = false;
    for (PhotoWorkflow* w : owner.workflows())
        if (w && w != this && w->importing()) other_importing = true;
    if (QWidget* settings_page = owner.settings_page(); settings_page && !other_importing)
        settings_page->setEnabled(true);
    progress->hide();
    update_queue();

    // The result is shown whatever happens to the search refresh or the report.
    try {
        owner.refresh_search();
    } catch (const std::exception& e) {
        notify(u"档案查找未能刷新"_s, error_text(e), true);
    }

    QString summary = u"已归档 "_s + QString::number(result.added) + u" 张，跳过重复 "_s +
                      QString::number(result.skipped) + u" 张，失败 "_s + QString::number(result.failures.size()) +
                      u" 张。"_s;
    // Photos archived whose records may not last: counted as archived, named in the report after the failures, and
    // the not-lasting text said once (it names the index, the same for the whole batch as a rule).
    QStringList report_lines = result.failures;
    QStringList unconfirmed;
    for (const auto& [name, text] : result.unconfirmed) {
        report_lines.append(name + u": "_s + text);
        if (!unconfirmed.contains(text)) unconfirmed.append(text);
    }
    const bool failed = !result.failures.isEmpty();
    if (!report_lines.isEmpty()) {
        // The report is always written at the same name in the settings home folder.
        const QString report = QDir(settings().home).filePath(IMPORT_REPORT_NAME.toString());
        bool written = false;
        try {
            files::write_atomic(report, import_report_bytes(report_lines));
            written = true;
        } catch (const NotDurableError& e) {
            written = true;
            if (!unconfirmed.contains(e.message())) unconfirmed.append(e.message());
        } catch (const std::exception& e) {
            notify(u"错误日志未能写入"_s, error_text(e), true);
            // Without a report, the summary only says that the failed items remain listed.
            if (failed) summary += u" 失败项保留在列表。"_s;
        }
        if (written) {
            summary += failed ? u" 失败项保留在列表；详情已写入本地错误日志。"_s : u" 详情已写入本地错误日志。"_s;
            // The report is opened with the desktop's default handler whenever it was written.
            owner.ui().open_url(QUrl::fromLocalFile(report));
        }
    }
    // Each distinct not-lasting text is added once: ten photos sharing the same index message add
    // one sentence.
    for (const QString& text : unconfirmed) summary += u' ' + text;
    // The notice is marked as an error when any photo failed or anything may not last.
    notify(u"归档完成"_s, summary, failed || !unconfirmed.isEmpty());
}

}  // namespace tamsel
