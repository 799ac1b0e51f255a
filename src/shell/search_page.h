#pragma once

// The archive search page "档案查找": filters, the result table, opening a photo or its folder, the CSV export of
// the listed records, and the audit of the whole archive with the clean-up of records whose file is gone.
// Everything runs on the GUI thread except the audit itself, which runs on an AuditWorker.

#include "core/archive.h"
#include "forms/owner.h"
#include "core/workers.h"
#include "shell/first_search.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class QTimer;
class QVBoxLayout;
class QWidget;

namespace fluent {
class CaptionLabel;
class ComboBox;
class FastCalendarPicker;
class PushButton;
class SearchLineEdit;
class TableView;
}  // namespace fluent

namespace tamsel {

class SearchTableModel;

class SearchPage final : public QObject {
    Q_OBJECT
public:
    // Builds the page through the owner's page factory. Starts neither the timer nor a search.
    explicit SearchPage(Owner& owner, QObject* parent = nullptr);
    // Waits for a running audit: a running thread must never be destroyed.
    ~SearchPage() override;

    // The first fill read ahead on its own thread (the window starts it before it builds its pages): the arguments
    // the page starts with, and the reading to take them from at the first refresh_categories and refresh_search.
    static SearchArguments initial_arguments();
    void take_first_search(std::unique_ptr<FirstSearch> first);

    // Fills the category filter: "全部分类", the workflows' categories, then those stored in the archive.
    // Throws what Archive::search throws.
    void refresh_categories();

    // Runs the search with the current filters and refills the table and the caption. Throws what
    // Archive::search throws; the table and `records` then stay as they were.
    void refresh_search();
    // The same for the handlers of the filters: an error shows the error bar "查找失败" with its text.
    void refresh_search_reported();

    // "录入计分": hands the selected competition photo to the score page.
    void score_selected();

    // Audit and clean-up.
    void audit_archive();
    void audit_done(const tamsel::AuditResult& result);
    void cleanup_missing();
    // An audit worker exists and runs: the window's close, the archive switch and the installer hand-over wait.
    bool audit_running() const;
    AuditWorker* audit_worker() const { return audit_worker_; }

    // Opening and export.
    void open_selected(bool folder);
    void export_csv();

    // After the owner switched to another archive: statuses cleared, status filter back to "全部状态", the audit
    // caption "已切换档案库，请重新核对。". The caller refreshes the search.
    void archive_switched();

    QWidget* page() const { return page_; }
    const std::vector<PhotoRecord>& records() const { return records_; }
    const QHash<QString, QString>& audit_status() const { return audit_status_; }

    fluent::SearchLineEdit* query = nullptr;
    fluent::ComboBox* search_category = nullptr;
    fluent::FastCalendarPicker* search_start = nullptr;
    fluent::FastCalendarPicker* search_end = nullptr;
    fluent::PushButton* audit_button = nullptr;
    fluent::ComboBox* status_filter = nullptr;
    fluent::PushButton* cleanup_button = nullptr;
    fluent::CaptionLabel* audit_summary = nullptr;
    QTimer* search_timer = nullptr;
    fluent::TableView* table = nullptr;  // over the listed records
    fluent::CaptionLabel* search_count = nullptr;

signals:
    // After every completed refresh (tests count searches with it).
    void refreshed();

private:
    void build_filters(QVBoxLayout* layout);
    void build_audit_row(QVBoxLayout* layout);
    void build_table(QVBoxLayout* layout);
    void build_actions(QVBoxLayout* layout);
    QStringList workflow_categories() const;
    QString category_filter() const;
    // The selected record, or null with the error bar `title`/`message` shown.
    const PhotoRecord* selected_or_notify(const QString& title, const QString& message);
    void set_audit_idle(bool idle);

    Owner& owner_;
    QWidget* page_ = nullptr;
    std::vector<PhotoRecord> records_;
    QHash<QString, QString> audit_status_;
    SearchTableModel* model_ = nullptr;          // lists records_
    std::unique_ptr<FirstSearch> first_search_;  // until the first refresh has taken its records
    AuditWorker* audit_worker_ = nullptr;
};

}  // namespace tamsel
