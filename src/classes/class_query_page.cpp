/*
 * Searches a class index and shows matching classes and their students in two tables, lets a class
 * be picked to list its own students, and exports the rows it holds to an .xlsx workbook. Typing
 * restarts a single-shot timer, so a search runs only once the text settles. The settings page
 * gets a folder button and a rebuild button from the same object: a chosen folder is checked,
 * stored and indexed, after which the caption and the search are rerun. class_records and
 * student_records always mirror the two tables and are what the export writes.
 */
#include "classes/class_query_page.h"

#include "classes/class_export.h"
#include "classes/class_import.h"
#include "core/error.h"
#include "core/settings.h"
#include "core/text.h"
#include "fluent/fluent.h"
#include "forms/ui_helpers.h"
#include "forms/ui_port.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidgetItem>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// Passed as the third argument of index.students for a typed search; a class selection calls
// index.students without it.
constexpr int kSearchLimit = 500;

// Pairs of heading and record column name; the array order is the table's column order, and column
// 0 holds the class code.
const std::array<std::pair<QStringView, QStringView>, 8> kClassTable{{
    {u"班级代码", u"code"},
    {u"班级名称", u"name"},
    {u"班主任", u"teacher"},
    {u"教室", u"classroom"},
    {u"学生数", u"student_count"},
    {u"住校生", u"resident_count"},
    {u"寝室数", u"dorm_count"},
    {u"提交状态", u"submit_status"},
}};

const QString kPrompt = u"选择一个班级查看学生与寝室信息。"_s;
const QString kSearchFailed = u"查询失败"_s;

// Sets the column count to N and the headings to each pair's first text, in array order.
template <size_t N>
void set_headings(QTableWidget* table, const std::array<std::pair<QStringView, QStringView>, N>& columns)
{
    QStringList headings;
    for (const auto& c : columns) headings << c.first.toString();
    table->setColumnCount(int(N));
    table->setHorizontalHeaderLabels(headings);
}

// Sizes the table to the records, so an empty vector leaves zero rows, and puts a new item in
// every cell, taken from the record's value for that column name.
template <typename Record, size_t N>
void fill_table(QTableWidget* table, const std::vector<Record>& records,
                const std::array<std::pair<QStringView, QStringView>, N>& columns)
{
    table->setRowCount(int(records.size()));
    for (int r = 0; r < int(records.size()); ++r)
        for (int c = 0; c < int(N); ++c)
            table->setItem(r, c, new QTableWidgetItem(records[size_t(r)].value(columns[size_t(c)].second)));
}

// Runs `work`; any error shows an error bar on `parent`. True when `work` finished.
template <typename F>
bool guarded(QWidget* parent, const QString& title, int ms, F&& work)
{
    // Error is caught first so its own message is shown; another std::exception shows what()
    // decoded as UTF-8, and any other thrown type leaves the function.
    try {
        work();
        return true;
    } catch (const Error& e) {
        fluent::InfoBar::error(title, e.message(), ms, parent);
    } catch (const std::exception& e) {
        fluent::InfoBar::error(title, QString::fromUtf8(e.what()), ms, parent);
    }
    return false;
}

}  // namespace

ClassQueryPage::ClassQueryPage(ClassIndex& class_index, Settings& app_settings, UiPort& ui, QWidget* parent, Clock now)
    : fluent::ScrollArea(parent), index(class_index), settings(app_settings), ui_(ui), now_(std::move(now))
{
    const auto [content, layout] = page_body(this, u"classQuery"_s, 14);

    query = new fluent::SearchLineEdit();
    query->setPlaceholderText(u"输入班级代码、班名、班主任、教室、学生姓名、学号或寝室"_s);
    export_button = new fluent::PushButton(fluent::FluentIcon::SAVE, u"导出当前结果"_s);
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(180);

    class_table = new fluent::TableWidget();
    set_headings(class_table, kClassTable);
    configure_table(class_table, 1);
    class_table->setMinimumVisibleRows(MAIN_TABLE_ROWS);
    student_table = new fluent::TableWidget();
    set_headings(student_table, STUDENT_COLUMNS);
    configure_table(student_table, 1);
    student_table->setMinimumVisibleRows(MAIN_TABLE_ROWS);
    class_count = new fluent::CaptionLabel();
    student_count = new fluent::CaptionLabel();

    auto* description =
        new fluent::BodyLabel(u"查询班级、班主任、教室、学生与寝室信息。索引保存在本机，原 Excel 不会被修改。"_s);
    description->setWordWrap(false);
    QHBoxLayout* search_row = row(query, export_button);
    search_row->setStretch(0, 1);

    layout->addWidget(new fluent::TitleLabel(u"班级信息查询"_s));
    layout->addWidget(description);
    layout->addLayout(search_row);
    layout->addWidget(new fluent::StrongBodyLabel(u"班级"_s));
    layout->addWidget(class_table, 2);
    layout->addWidget(class_count);
    layout->addWidget(new fluent::StrongBodyLabel(u"学生与寝室"_s));
    layout->addWidget(student_table, 3);
    layout->addWidget(student_count);
    setWidget(content);

    // Each keystroke restarts the 180 ms single-shot timer, so refresh runs once, 180 ms after the
    // last change.
    connect(query, &QLineEdit::textChanged, timer, qOverload<>(&QTimer::start));
    connect(timer, &QTimer::timeout, this, &ClassQueryPage::refresh);
    connect(export_button, &QPushButton::clicked, this, &ClassQueryPage::export_result);
    connect(class_table, &QTableWidget::itemSelectionChanged, this, &ClassQueryPage::class_selected);

    // Called directly rather than through refresh, so a failing index query leaves the constructor
    // instead of showing an error bar.
    search();
}

// Sorting stays off so row r keeps the order of the records; with sorting on, each setItem during
// a fill could move rows.
void ClassQueryPage::configure_table(QTableWidget* table, int stretch_column)
{
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setSectionResizeMode(stretch_column, QHeaderView::Stretch);
    table->setSortingEnabled(false);
}

void ClassQueryPage::refresh()
{
    guarded(this, kSearchFailed, 6000, [this] { search(); });
}

void ClassQueryPage::search()
{
    const QString text = strip_ws(query->text());
    // Both queries run before any member changes, so a throwing index call leaves the previous
    // records and tables in place.
    std::vector<ClassRecord> classes = index.classes(text);
    std::vector<StudentRecord> students =
        text.isEmpty() ? std::vector<StudentRecord>{} : index.students(text, {}, kSearchLimit);

    class_records = std::move(classes);
    {
        // Refilling changes the selection; the search's own student rows follow below.
        const QSignalBlocker blocker(class_table);
        class_table->clearSelection();
        fill_table(class_table, class_records, kClassTable);
        // The code is stored on column 0's item so that class_selected can read it from the
        // current row.
        for (int r = 0; r < int(class_records.size()); ++r)
            class_table->item(r, 0)->setData(Qt::UserRole, class_records[size_t(r)].code);
    }
    class_count->setText(u"找到 "_s + QString::number(class_records.size()) + u" 个班级"_s);

    student_records = std::move(students);
    fill_students();
    // fill_students writes nothing for empty text and no rows, so the prompt is set here.
    if (text.isEmpty()) student_count->setText(kPrompt);
    // Mirrors the guard at the top of export_result: one non-empty list is enough.
    export_button->setEnabled(!class_records.empty() || !student_records.empty());
}

void ClassQueryPage::class_selected()
{
    guarded(this, kSearchFailed, 6000, [this] {
        // currentRow is -1 when nothing is selected, for example right after clearSelection.
        const int r = class_table->currentRow();
        if (r < 0) return;
        const QTableWidgetItem* item = class_table->item(r, 0);
        if (!item) return;
        const QString code = item->data(Qt::UserRole).toString();
        // The class's rows replace the search's student rows, so a following export writes this
        // class's students beside the unchanged class list.
        student_records = index.students({}, code);
        fill_students();
        // With text typed, fill_students has already written the no-match caption, so this message
        // applies only to an empty box.
        if (student_records.empty() && strip_ws(query->text()).isEmpty())
            student_count->setText(u"该班级没有学生或寝室信息。"_s);
    });
}

void ClassQueryPage::fill_students()
{
    // Sets the count caption for rows, or the no-match text for typed text; with no rows and an
    // empty box it leaves the caption to the caller.
    fill_table(student_table, student_records, STUDENT_COLUMNS);
    if (!student_records.empty())
        student_count->setText(u"显示 "_s + QString::number(student_records.size()) + u" 名学生"_s);
    else if (!strip_ws(query->text()).isEmpty())
        student_count->setText(u"没有匹配的学生或寝室信息。"_s);
}

QString ClassQueryPage::stored_root() const
{
    return settings.data.value(u"work_root").to_string();
}

// source_label and rebuild_button are created here, and update_source and rebuild use them.
void ClassQueryPage::add_settings_controls(QVBoxLayout* layout)
{
    auto* folder_button = new fluent::PushButton(fluent::FluentIcon::FOLDER, u"选择班级信息目录"_s);
    rebuild_button = new fluent::PrimaryPushButton(fluent::FluentIcon::SYNC, u"更新查询索引"_s);
    source_label = new fluent::CaptionLabel();
    source_label->setWordWrap(true);
    source_label->setTextFormat(Qt::PlainText);
    layout->addLayout(row(folder_button, rebuild_button));
    layout->addWidget(source_label);
    connect(folder_button, &QPushButton::clicked, this, &ClassQueryPage::select_root);
    connect(rebuild_button, &QPushButton::clicked, this, &ClassQueryPage::rebuild);
    update_source();
}

void ClassQueryPage::refresh_source()
{
    // The error bar goes on the top-level window, since the caption sits on the settings page
    // rather than on this scroll area.
    guarded(window(), u"无法读取索引信息"_s, 6000, [this] { update_source(); });
}

void ClassQueryPage::update_source()
{
    const QString stored = stored_root();
    // Read before the empty check, so a failing meta call throws even when no folder is stored.
    const QMap<QString, QString> meta = index.meta();
    if (stored.isEmpty()) {
        source_label->setText(u"尚未选择班级信息目录。可选择“01_班级信息”或包含它的工作资料文件夹。"_s);
    } else {
        try {
            const QString root = find_class_root(stored);
            source_label->setText(u"班级信息目录："_s + QDir::toNativeSeparators(root) + u"\n索引时间："_s +
                                  meta.value(u"indexed_at"_s, u"尚未建立"_s));
        } catch (const FileError&) {
            // Missing, unreadable, a link loop or a name too long: the user can only choose another folder.
            source_label->setText(u"原班级信息目录已不可用："_s + stored + u"\n请重新选择目录。"_s);
        }
    }
    // A rebuild needs a stored folder, even one that is no longer reachable.
    rebuild_button->setEnabled(!stored.isEmpty());
}

void ClassQueryPage::select_root()
{
    QWidget* win = window();
    // The dialog opens at the stored folder; an empty answer means it was cancelled.
    const QString chosen = ui_.existing_directory(win, u"选择班级信息目录"_s, stored_root());
    if (chosen.isEmpty()) return;
    const bool stored = guarded(win, u"无法使用该目录"_s, 6000, [&] {
        // Checked before anything is stored: a folder that fails here leaves the setting unchanged
        // and the bar shows why.
        find_class_folders(chosen);
        settings.data.insert(u"work_root"_s, chosen);
        try {
            settings.save();
        } catch (const NotDurableError& e) {
            // The settings hold the new folder: go on with it, and say it may not last.
            fluent::InfoBar::warning(u"设置已保存"_s, e.message(), 6000, win);
        }
    });
    if (!stored) return;
    refresh_source();
    // Runs only when the folder was stored, including the warning case.
    rebuild();
}

void ClassQueryPage::rebuild()
{
    const QString stored = stored_root();
    if (stored.isEmpty()) return;
    QWidget* win = window();
    rebuild_button->setEnabled(false);
    rebuild_button->setText(u"正在更新…"_s);
    // index.rebuild runs on this thread, so the new text is painted now; otherwise it would show
    // only after the rebuild returned.
    rebuild_button->repaint();

    bool reported = false;  // a refusal or a success: the source caption and the search follow
    const QString failed = u"索引更新失败"_s;
    // Marks the outcome as reported and reloads the other pages' class choices, score page first,
    // each only when set.
    const auto rebuilt = [&] {
        reported = true;
        if (refresh_score_choices) refresh_score_choices();
        if (refresh_group_choices) refresh_group_choices();
    };
    try {
        const RebuildResult result = index.rebuild(stored);
        fluent::InfoBar::success(u"索引已更新"_s,
                                 u"已读取 "_s + QString::number(result.classes) + u" 个班级、"_s +
                                     QString::number(result.students) + u" 名学生、"_s +
                                     QString::number(result.dorm_rows) + u" 条寝室名单。"_s,
                                 5000, win);
        rebuilt();
    } catch (const NotDurableError& e) {
        // The new index is committed; only the sync of its folder failed: it is in use, but may not last.
        fluent::InfoBar::warning(u"索引已更新"_s, e.message(), 7000, win);
        rebuilt();
    } catch (const ValueError& e) {
        // ValueError and FileError count as refusals: the caption and the search are refreshed;
        // any other Error or exception only shows its message.
        reported = true;
        fluent::InfoBar::error(failed, e.message(), 7000, win);
    } catch (const FileError& e) {
        reported = true;
        fluent::InfoBar::error(failed, e.message(), 7000, win);
    } catch (const Error& e) {
        fluent::InfoBar::error(failed, e.message(), 7000, win);
    } catch (const std::exception& e) {
        fluent::InfoBar::error(failed, QString::fromUtf8(e.what()), 7000, win);
    }
    // Restored after every outcome the handlers above catch.
    rebuild_button->setText(u"更新查询索引"_s);
    rebuild_button->setEnabled(true);
    if (!reported) return;
    refresh_source();
    // Reruns the current search against the index; its own errors show as a search bar.
    refresh();
}

void ClassQueryPage::export_result()
{
    if (class_records.empty() && student_records.empty()) return;
    // The default name carries today's date as yyyyMMdd, taken from the injected clock.
    const QString name = u"班级信息查询_"_s + now_().date().toString(u"yyyyMMdd"_s) + u".xlsx"_s;
    const QString default_path = QDir(QDir::homePath()).filePath(name);
    const QString chosen = ui_.save_file_name(this, u"导出当前查询结果"_s, QDir::toNativeSeparators(default_path),
                                              u"Excel 工作簿 (*.xlsx)"_s, u"xlsx"_s);
    if (chosen.isEmpty()) return;
    QString path = with_suffix(chosen, u".xlsx"_s);
    const QString suffix = file_suffix(QFileInfo(path).fileName());
    // Compared lower-cased: ".XLSX" is kept; a path "a.txt" has suffix ".txt", whose four
    // characters are chopped before ".xlsx" is added, giving "a.xlsx".
    if (suffix.toLower() != u".xlsx"_s) path = path.chopped(suffix.size()) + u".xlsx"_s;
    // Receives both the chosen name and the final path; a false answer stops the export.
    if (!may_write_as(ui_, this, chosen, path)) return;

    QString warning;  // written, but perhaps not lasting
    // NotDurableError is caught inside, so guarded still reports success and its text becomes a
    // warning instead of an error bar.
    const bool saved = guarded(this, u"导出失败"_s, 6000, [&] {
        try {
            export_class_query(path, class_records, student_records);
        } catch (const NotDurableError& e) {
            warning = e.message();
        }
    });
    if (saved && !warning.isEmpty())
        fluent::InfoBar::warning(u"导出完成"_s, warning, 5000, this);
    else if (saved)
        fluent::InfoBar::success(u"导出完成"_s, u"已保存到 "_s + QDir::toNativeSeparators(path), 5000, this);
}

}  // namespace tamsel
