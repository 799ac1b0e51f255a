// The class-group section: construction, the class choices and the table.

#include "scoring/competition_config_page.h"

#include "core/error.h"
#include "forms/owner.h"
#include "core/settings.h"
#include "core/text.h"
#include "forms/ui_helpers.h"
#include "fluent/fluent.h"

#include <QColor>
#include <QHeaderView>
#include <QObject>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// Shown for a grade that has no colour configured, including codes from which no grade is read.
const QString kNoColor = u"D9EAF7"_s;

}  // namespace

// groups and colors are working copies read from the settings. context_ is the receiver of every
// connection below, so the lambdas, which capture this, are disconnected once it is destroyed with
// the page.
CompetitionConfigPage::CompetitionConfigPage(Owner& owner_, ClassCodes class_index_, QVBoxLayout* layout)
    : owner(owner_),
      class_index(std::move(class_index_)),
      groups(configured_groups(owner.settings().data)),
      colors(configured_colors(owner.settings().data)),
      context_(std::make_unique<QObject>())
{
    QObject* ctx = context_.get();
    // The fields exist before the class index is read; they get their parent now so that a failing index leaves
    // nothing without an owner.
    QWidget* host = layout->parentWidget();

    group = new fluent::ComboBox(host);
    for (QStringView name : GROUP_NAMES) group->addItem(name.toString());

    class_code = new fluent::EditableComboBox(host);
    fill_class_choices();  // before the colour sync is connected: the colour field starts empty

    color = new fluent::LineEdit();
    color->setPlaceholderText(u"年级颜色，例如 #18B7E9"_s);

    // The colour field follows the class field; guarded() turns a failure into a notice.
    QObject::connect(class_code, &QComboBox::currentTextChanged, ctx,
                     [this](const QString& text) { guarded(u"无法显示年级颜色"_s, [&] { sync_grade_color(text); }); });

    auto* add = new fluent::PrimaryPushButton(fluent::FluentIcon::ADD, u"添加或移动班级"_s);
    QObject::connect(add, &QPushButton::clicked, ctx,
                     [this] { guarded(u"无法调整分组"_s, [this] { add_or_move(); }); });

    layout->addLayout(row(new fluent::BodyLabel(u"组别"_s), group, new fluent::BodyLabel(u"班级"_s), class_code,
                          new fluent::BodyLabel(u"年级颜色"_s), color, add));

    auto* hint = new fluent::CaptionLabel(
        u"班级代码中的前两位数字作为年级，例如 Z260101 属于 26 级；修改颜色会应用到该年级全部班级。"_s);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addWidget(new fluent::StrongBodyLabel(u"导出顺序"_s));

    // Rows are selected whole, one at a time, and cannot be edited; selected() reads the group and
    // code of the current row.
    table = new fluent::TableWidget();
    table->setColumnCount(5);
    table->setHorizontalHeaderLabels({u"组别"_s, u"组内顺序"_s, u"班级"_s, u"年级"_s, u"背景色"_s});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMinimumVisibleRows(MAIN_TABLE_ROWS);
    // Choosing a row loads its group, code and grade colour into the fields above.
    QObject::connect(table, &QTableWidget::itemSelectionChanged, ctx,
                     [this] { guarded(u"无法读取所选班级"_s, [this] { load_selected(); }); });
    layout->addWidget(table, 1);

    auto* up = new fluent::PushButton(fluent::FluentIcon::UP, u"上移"_s);
    auto* down = new fluent::PushButton(fluent::FluentIcon::DOWN, u"下移"_s);
    auto* remove = new fluent::PushButton(u"移出分组"_s);
    auto* save_button = new fluent::PrimaryPushButton(fluent::FluentIcon::SAVE, u"保存分组配置"_s);
    // The up and down buttons move the selected class one place within its group.
    QObject::connect(up, &QPushButton::clicked, ctx,
                     [this] { guarded(u"无法调整顺序"_s, [this] { move_selected(-1); }); });
    QObject::connect(down, &QPushButton::clicked, ctx,
                     [this] { guarded(u"无法调整顺序"_s, [this] { move_selected(1); }); });
    QObject::connect(remove, &QPushButton::clicked, ctx,
                     [this] { guarded(u"无法调整分组"_s, [this] { remove_selected(); }); });
    QObject::connect(save_button, &QPushButton::clicked, ctx, [this] { guarded(u"保存失败"_s, [this] { save(); }); });
    layout->addLayout(row(up, down, remove, save_button));

    status = new fluent::CaptionLabel();
    layout->addWidget(status);

    // Fills the table from the groups read at construction.
    refresh();
}

// Destroying context_ here breaks every connection made in the constructor.
CompetitionConfigPage::~CompetitionConfigPage() = default;

void CompetitionConfigPage::guarded(const QString& title, const std::function<void()>& body)
{
    // Errors become a notice headed by title: the message of an Error, or what() read as UTF-8 for
    // other standard exceptions. Anything else propagates.
    try {
        body();
    } catch (const Error& e) {
        owner.notify(title, e.message(), true);
    } catch (const std::exception& e) {
        owner.notify(title, QString::fromUtf8(e.what()), true);
    }
}

void CompetitionConfigPage::fill_class_choices()
{
    // Kept because clear() below empties the field, and put back afterwards.
    const QString current = class_code->text();
    // The index is read before the field is touched, so a failure leaves it as it was.
    QStringList codes = class_index ? class_index() : QStringList();
    // Codes already in a group are added so that a class the index no longer lists can still be
    // chosen. Duplicates are then removed and the list is sorted by cp_less().
    for (const auto& [name, list] : groups) codes += list;
    codes.removeDuplicates();
    std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) { return cp_less(a, b); });

    class_code->clear();
    class_code->addItems(codes);
    if (!current.isEmpty()) class_code->setText(current);
}

// Null when no group has that name; each caller then leaves its list untouched.
QStringList* CompetitionConfigPage::group_list(const QString& name)
{
    for (auto& [group_name, list] : groups) {
        if (group_name == name) return &list;
    }
    return nullptr;
}

QString CompetitionConfigPage::color_of_grade(const QString& grade) const
{
    for (const auto& [key, value] : colors) {
        if (key == grade) return value;
    }
    return kNoColor;
}

void CompetitionConfigPage::refresh(const QString& select_code)
{
    // The row count is set first so that every setItem() below falls within the rows.
    int rows = 0;
    for (const auto& entry : groups) rows += int(entry.second.size());
    table->setRowCount(rows);

    // r runs on across groups while i restarts in each. Groups of 2 and 3 classes fill rows 0–1
    // and 2–4, numbered 1–2 and 1–3 in column 1.
    int r = 0;
    int match = -1;
    QStringList counts;
    for (const auto& [name, list] : groups) {
        for (qsizetype i = 0; i < list.size(); ++i, ++r) {
            const QString& code = list.at(i);
            const QString grade = grade_of(code);
            const QString hex = color_of_grade(grade);
            table->setItem(r, 0, new QTableWidgetItem(name));
            table->setItem(r, 1, new QTableWidgetItem(QString::number(i + 1)));
            table->setItem(r, 2, new QTableWidgetItem(code));
            table->setItem(r, 3, new QTableWidgetItem(grade));
            auto* swatch = new QTableWidgetItem(hex);
            swatch->setBackground(QColor(u"#"_s + hex));
            table->setItem(r, 4, swatch);
            // If the same code stands in two groups, the later row is the one selected.
            if (code == select_code) match = r;
        }
        // One entry per group for the status line, made of the group name, its class count and
        // "个班".
        counts << name + u" "_s + QString::number(list.size()) + u" 个班"_s;
    }

    if (match >= 0) {
        // When this changes the selection, itemSelectionChanged loads that class into the fields.
        table->selectRow(match);
        table->scrollToItem(table->item(match, 2));
    }
    status->setText(counts.join(u"、"_s) + u"。调整仅在保存后影响导出。"_s);
}

}  // namespace tamsel
