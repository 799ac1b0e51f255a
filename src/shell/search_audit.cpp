// The audit of the whole archive against the disk, and the clean-up of index entries whose file is gone.

#include "shell/search_page.h"

#include "forms/ui_port.h"
#include "fluent/fluent.h"
#include "shell/search_helpers.h"

using namespace Qt::StringLiterals;

namespace tamsel {

bool SearchPage::audit_running() const
{
    return audit_worker_ && audit_worker_->isRunning();
}

void SearchPage::set_audit_idle(bool idle)
{
    audit_button->setEnabled(idle);
    cleanup_button->setEnabled(idle);
}

void SearchPage::audit_archive()
{
    if (audit_running()) {
        return;
    }
    set_audit_idle(false);
    audit_summary->setText(u"正在核对整个档案库…"_s);
    auto* worker = new AuditWorker(owner_.archive());
    if (audit_worker_) {
        audit_worker_->deleteLater();  // finished: audit_running() was false
    }
    audit_worker_ = worker;
    connect(worker, &AuditWorker::result, this, &SearchPage::audit_done);
    worker->start();
}

void SearchPage::audit_done(const AuditResult& result)
{
    set_audit_idle(true);
    if (!result.error.isEmpty()) {
        audit_status_.clear();
        audit_summary->setText(u"核对失败："_s + result.error);
    } else {
        audit_status_ = result.statuses;
        audit_summary->setText(search::audit_summary(search::count_statuses(audit_status_)));
    }
    refresh_search_reported();
}

void SearchPage::cleanup_missing()
{
    const int current = table->currentRow();
    if (current < 0 || current >= static_cast<int>(records_.size()) ||
        search::status_of(audit_status_, records_[static_cast<std::size_t>(current)].id) != STATUS_MISSING) {
        owner_.notify(u"请先核对并选择缺失记录"_s, u"只能清理标记为“文件缺失”的选中记录。"_s, true);
        return;
    }
    // A copy: the refresh below replaces the list.
    const PhotoRecord record = records_[static_cast<std::size_t>(current)];
    const QString content = u"确认照片不再需要后，可移除此条索引：\n"_s + record.path +
                            u"\n\n不会删除任何照片。记录备份保存在档案索引内。"_s;
    if (!owner_.ui().confirm(owner_.window_widget(), u"清理失效记录"_s, content, u"确认清理"_s, u"取消"_s)) {
        return;
    }
    try {
        const bool removed = owner_.archive().remove_missing_record(record.id);
        audit_status_.remove(record.id);
        if (!removed) {
            // Someone else removed it meanwhile: nothing was cleaned here, so no success caption.
            owner_.notify(u"未清理记录"_s, u"记录已不存在，请重新查找。"_s, true);
            refresh_search_reported();
            return;
        }
    } catch (const std::exception& e) {
        owner_.notify(u"未清理记录"_s, search::error_text(e), true);
        return;
    }
    // The record is out of the index now; a failing refresh is a search error, not a failed clean-up.
    audit_summary->setText(u"已清理选中索引并保留记录备份；可重新核对更新汇总。"_s);
    refresh_search_reported();
}

}  // namespace tamsel
