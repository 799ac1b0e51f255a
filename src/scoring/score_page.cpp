/*
 * Builds and runs the score-entry page: an entry card for one record, the record list with a week
 * filter, and the weekly and monthly export controls. The class and item choices are refilled from
 * the settings' class groups, the class index and the store, keeping what the user typed. A linked
 * archive photo fills in the date, week and month through prefill_record. Signal handlers run
 * inside guarded, which turns errors into notifications, while a failure during build propagates
 * out of the constructor.
 */
#include "scoring/score_page.h"

#include "core/competition_groups.h"
#include "core/error.h"
#include "core/settings.h"
#include "core/text.h"
#include "fluent/fluent.h"
#include "forms/owner.h"
#include "forms/ui_helpers.h"
#include "scoring/score_items.h"

#include <QDir>
#include <QDoubleValidator>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <system_error>

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

// The caption shown while no archive photo is linked: at build and after clear_link.
const QString kUnlinked = u"未关联归档照片；也可以直接录入。"_s;
// When the month field holds kSeptember, the excluded-weeks field is preset to kSeptemberExcluded.
// This happens at build, and on prefill only if that field is blank.
const QString kSeptember = u"2026-09"_s;
const QString kSeptemberExcluded = u"第1周，第2周"_s;

// Entry 0 current after a refill. The widget layer does this itself, except while a combo box has a placeholder.
void show_first(QComboBox* box)
{
    if (box->count() > 0 && box->currentIndex() < 0) box->setCurrentIndex(0);
}

// The last component of an archive path, whichever separator it was written with.
QString file_name_of(const QString& path)
{
    // lastIndexOf gives -1 when a separator is absent, so a bare name comes back whole.
    // "a\b/c.jpg" gives "c.jpg".
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

}  // namespace

double parse_points(const QString& text)
{
    // Accepts an optional sign, then digits with an optional fraction or a fraction alone, then an
    // optional exponent. "0.5", "-.5", "+2." and "1e3" pass; "1,5", " 1" and an empty text are
    // refused.
    static const QRegularExpression grammar(u"^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"_s);
    if (!grammar.match(text).hasMatch()) throw ValueError(u"分值应为数字，例如 0.5"_s);
    // from_chars takes no leading '+', so it is cut off. The grammar admits only ASCII, so
    // toLatin1 loses nothing.
    const QByteArray utf8 = (text.startsWith(u'+') ? text.mid(1) : text).toLatin1();
    double value = 0;
    const auto [end, ec] = std::from_chars(utf8.constData(), utf8.constData() + utf8.size(), value);
    // Beyond the double range either way is outside the points range.
    if (ec == std::errc::result_out_of_range) throw ValueError(u"分值必须大于 0 且不超过 1000"_s);
    if (ec != std::errc() || end != utf8.constData() + utf8.size()) throw ValueError(u"分值应为数字，例如 0.5"_s);
    // Any value within the double range is returned as parsed, sign included.
    return value;
}

json::Object details_of(const PhotoRecord& record)
{
    // Blank or whitespace-only details give an empty object without calling details_object.
    if (strip_ws(record.details).isEmpty()) return {};
    return record.details_object();
}

QString detail_text(const json::Object& details, QStringView key)
{
    const json::Value* v = details.find(key);
    if (!v) return {};
    // A number keeps the text it was written with, through number_lexeme. Other kinds, and a
    // missing key, give an empty string.
    if (v->is_string()) return v->to_string();
    if (v->is_number()) return QString::fromLatin1(v->number_lexeme());
    return {};
}

ScorePage::ScorePage(Owner& owner_, ClassCodes indexed_codes, Clock now)
    : owner(owner_),
      class_index(std::move(indexed_codes)),
      store(QDir(owner_.settings().home).filePath(SCORE_FILE_NAME.toString()), now),
      now_(std::move(now)),
      context_(std::make_unique<QObject>())
{
    // Runs after every member is set, since build uses the store, the clock and the context.
    build();
}

ScorePage::~ScorePage() = default;

// Returns whether the page may go on as if `body` had succeeded. Exceptions derived from neither
// Error nor std::exception propagate.
bool ScorePage::guarded(const QString& title, const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const NotDurableError& e) {
        // Stored, but its folder could not be synced: the page goes on as saved (a retry would store it twice).
        owner.notify(u"已保存"_s, e.message(), true);
        return true;
    } catch (const Error& e) {
        owner.notify(title, e.message(), true);
    } catch (const std::exception& e) {
        owner.notify(title, QString::fromUtf8(e.what()), true);
    }
    return false;
}

void ScorePage::fill_class_choices()
{
    // Taken before the refill, so the typed text survives clear().
    const QString current = class_code->text();
    QStringList configured;
    for (const auto& [group, codes] : configured_groups(owner.settings().data)) configured += codes;
    // Called before the field is cleared, so an index failure leaves the old choices in place. A
    // null or empty function gives only the configured codes.
    QStringList indexed = class_index ? class_index() : QStringList();
    std::sort(indexed.begin(), indexed.end(), [](const QString& a, const QString& b) { return cp_less(a, b); });
    QStringList choices = configured + indexed;
    // Configured B, A and indexed C, A give B, A, C: the group order first, then the rest of the
    // index in code-point order.
    choices.removeDuplicates();  // keeps each first occurrence

    class_code->clear();
    class_code->addItems(choices);
    show_first(class_code);
    if (!current.isEmpty()) class_code->setText(current);
}

void ScorePage::refresh_class_choices()
{
    guarded(u"无法读取班级列表"_s, [this] { fill_class_choices(); });
}

void ScorePage::fill_items(const QString& dir)
{
    const QString current = item->text();
    // Read before the field is touched, so a failure leaves it as it was.
    QStringList choices = direction_items(dir) + store.items(dir);
    choices.removeDuplicates();
    item->clear();
    item->addItems(choices);
    show_first(item);
    // The typed text stays if it is a choice or a custom item. A fixed item of the other direction
    // gives way to the first choice, so switching to 加分 with 寝室 shown selects the first bonus
    // item, unless the store lists 寝室 under 加分.
    if (choices.contains(current) || (!current.isEmpty() && !DEFAULT_ITEMS.contains(current))) item->setText(current);
}

void ScorePage::update_items(const QString& dir)
{
    guarded(u"无法读取计分项目"_s, [&] { fill_items(dir); });
}

void ScorePage::prefill_record(const PhotoRecord& record)
{
    // Everything is checked before anything changes: a refused record leaves the form and the link as they were.
    json::Object details;
    const QDate date = QDate::fromString(record.day, u"yyyy-MM-dd"_s);
    try {
        // is_iso_day checks the shape and isValid checks that the day exists; details_of can throw
        // too. Any of these returns before the form or the link changes.
        if (!is_iso_day(record.day) || !date.isValid()) throw ValueError(u"照片日期无效："_s + record.day);
        details = details_of(record);
    } catch (const Error& e) {
        owner.notify(u"无法关联照片"_s, e.message(), true);
        return;
    }

    archive_record = record;
    day->setDate(date);
    week->setText(detail_text(details, u"周次"));
    // The first seven characters of a checked day are its yyyy-MM month.
    const QString month = record.day.left(7);
    export_month->setText(month);
    if (month == kSeptember && strip_ws(excluded_weeks->text()).isEmpty()) excluded_weeks->setText(kSeptemberExcluded);
    const QString source = detail_text(details, u"数据来源");
    const QString location = detail_text(details, u"负责区域");
    const QString sep = u" · "_s;
    // An empty source or area leaves its slot blank between the separators.
    linked->setText(u"已关联："_s + record.day + sep + source + sep + location + sep + file_name_of(record.path));
    // The form heads the page: show it, however far down the list the page was left.
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->minimum());
}

void ScorePage::clear_link()
{
    // The form keeps its values; only the link and its caption are cleared.
    archive_record.reset();
    linked->setText(kUnlinked);
}

void ScorePage::build()
{
    NavPage nav = owner.page(u"competitionScores"_s, u"三项竞赛计分"_s,
                             u"按归档材料逐笔录入最终加分或扣分；周汇总由明细自动生成。"_s, fluent::FluentIcon::EDIT);
    page = nav.page;
    QVBoxLayout* layout = nav.layout;
    const QDate today = now_().date();
    QObject* ctx = context_.get();
    // Every widget gets its parent as it is made: a failure later in the build (the class index, the store) must
    // not leave parentless widgets behind.
    QWidget* content = layout->parentWidget() ? layout->parentWidget() : page;

    // The entry card.
    auto* card = new fluent::CardWidget(content);
    // The card may come with its own vertical layout; a new one is made only when it does not.
    auto* card_layout = qobject_cast<QVBoxLayout*>(card->layout());
    if (!card_layout) card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(20, 16, 20, 16);
    card_layout->setSpacing(12);

    linked = new fluent::CaptionLabel(kUnlinked, card);
    linked->setWordWrap(true);
    card_layout->addWidget(linked);

    day = date_picker(today);
    // date_picker makes the widget without a parent, so the card adopts it at once.
    day->setParent(card);
    week = new fluent::LineEdit(card);
    week->setPlaceholderText(u"例如：第2周"_s);
    card_layout->addLayout(
        row(new fluent::BodyLabel(u"材料日期"_s, card), day, new fluent::BodyLabel(u"周次"_s, card), week));

    class_code = new fluent::EditableComboBox(card);
    // Unguarded here: a class-index failure leaves build, and so the constructor.
    fill_class_choices();
    item = new fluent::EditableComboBox(card);
    item->setPlaceholderText(u"可选择或输入临时项目，如征文加分"_s);
    item->setToolTip(u"临时项目可直接输入；保存后会在导出汇总表中新增独立项目行。"_s);
    // Deduction items first, to match 扣分, the direction's first entry.
    item->addItems(DEDUCTION_ITEMS);
    show_first(item);
    card_layout->addLayout(
        row(new fluent::BodyLabel(u"班级"_s, card), class_code, new fluent::BodyLabel(u"计分项目"_s, card), item));

    direction = new fluent::ComboBox(card);
    direction->addItems({DIRECTION_DEDUCTION.toString(), DIRECTION_BONUS.toString()});
    // Connected after the entries are added, so the first entry raises no change. The fill_items
    // call below covers it, also unguarded.
    QObject::connect(direction, &QComboBox::currentTextChanged, ctx,
                     [this](const QString& text) { update_items(text); });
    fill_items(direction->currentText());
    points = new fluent::LineEdit(card);
    points->setPlaceholderText(u"输入正数，例如 0.5"_s);
    // Allows 0.01 to 1000 with up to four decimals.
    points->setValidator(new QDoubleValidator(0.01, 1000, 4, points));
    card_layout->addLayout(
        row(new fluent::BodyLabel(u"类型"_s, card), direction, new fluent::BodyLabel(u"最终分值"_s, card), points));

    auto* hint =
        new fluent::CaptionLabel(u"纪律、卫生、出勤可录入加分或扣分；临时事件可直接在“计分项目”中输入新名称。"_s, card);
    hint->setWordWrap(true);
    card_layout->addWidget(hint);

    note = new fluent::LineEdit(card);
    note->setPlaceholderText(u"可选：具体原因、姓名或复核说明"_s);
    card_layout->addLayout(row(new fluent::BodyLabel(u"备注"_s, card), note));

    auto* save = new fluent::PrimaryPushButton(fluent::FluentIcon::SAVE, u"保存这笔计分"_s, card);
    auto* unlink = new fluent::PushButton(u"取消关联照片"_s, card);
    QObject::connect(save, &QPushButton::clicked, ctx, [this] { add_record(); });
    QObject::connect(unlink, &QPushButton::clicked, ctx, [this] { clear_link(); });
    card_layout->addLayout(row(save, unlink));
    layout->addWidget(card);

    // The record list.
    layout->addWidget(new fluent::StrongBodyLabel(u"计分明细"_s, content));
    filter_week = new fluent::ComboBox(content);
    filter_week->addItem(u"全部周次"_s);
    // One reload serves both the week filter and the refresh button.
    const auto reload = [this] { guarded(u"无法读取计分明细"_s, [this] { refresh(); }); };
    QObject::connect(filter_week, &QComboBox::currentTextChanged, ctx, reload);
    auto* refresh_button = new fluent::PushButton(fluent::FluentIcon::SYNC, u"刷新"_s, content);
    QObject::connect(refresh_button, &QPushButton::clicked, ctx, reload);
    layout->addLayout(row(new fluent::BodyLabel(u"查看"_s, content), filter_week, refresh_button));

    auto* grid = new fluent::TableWidget(content);
    grid->setMinimumVisibleRows(MAIN_TABLE_ROWS);
    table = grid;
    table->setColumnCount(9);
    table->setHorizontalHeaderLabels(
        {u"日期"_s, u"周次"_s, u"班级"_s, u"项目"_s, u"类型"_s, u"分值"_s, u"来源"_s, u"负责区域"_s, u"备注"_s});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(true);
    // Narrow columns leave the note the width that is left, so the table does not scroll sideways on a 1280-wide
    // screen; a text cut by its column shows whole in the tooltip.
    const int widths[] = {100, 90, 80, 110, 60, 60, 80, 90};
    // Eight widths for the first eight columns; the ninth, the note, stretches.
    for (int column = 0; column < 8; ++column) table->setColumnWidth(column, widths[column]);
    layout->addWidget(table, 1);

    summary = new fluent::CaptionLabel(content);
    layout->addWidget(summary);

    auto* remove = new fluent::PushButton(u"删除选中记录"_s, content);
    QObject::connect(remove, &QPushButton::clicked, ctx, [this] { remove_selected(); });
    export_week_button = new fluent::PrimaryPushButton(fluent::FluentIcon::SAVE_AS, u"导出当前周汇总 Excel"_s, content);
    layout->addLayout(row(remove, export_week_button));

    // The monthly summary.
    layout->addWidget(new fluent::StrongBodyLabel(u"月汇总"_s, content));
    export_month = new fluent::LineEdit(content);
    export_month->setPlaceholderText(u"YYYY-MM"_s);
    excluded_weeks = new fluent::LineEdit(content);
    excluded_weeks->setPlaceholderText(u"不计入总成绩的周次，用逗号分隔"_s);
    layout->addLayout(row(new fluent::BodyLabel(u"月份"_s, content), export_month,
                          new fluent::BodyLabel(u"不计入周次"_s, content), excluded_weeks));
    export_month_button = new fluent::PrimaryPushButton(fluent::FluentIcon::SAVE_AS, u"导出月汇总 Excel"_s, content);
    layout->addLayout(row(export_month_button));
    auto* excluded_hint =
        new fluent::CaptionLabel(u"被排除的周次仍保留在明细和周汇总中，只是不参加本月总成绩计算。"_s, content);
    excluded_hint->setWordWrap(true);
    layout->addWidget(excluded_hint);

    // The month field starts at the clock's current month.
    export_month->setText(today.toString(u"yyyy-MM"_s));
    if (export_month->text() == kSeptember) excluded_weeks->setText(kSeptemberExcluded);

    // ---- The export commands connect here: export_week_button to the weekly export, export_month_button to the
    // monthly one (each through a guard, with `ctx` as context). ----
    QObject::connect(export_week_button, &QPushButton::clicked, ctx,
                     [this] { guarded(u"导出失败"_s, [this] { export_week(); }); });
    QObject::connect(export_month_button, &QPushButton::clicked, ctx,
                     [this] { guarded(u"导出失败"_s, [this] { export_month_summary(); }); });

    // A failure here propagates out of the constructor, since build itself has no guard.
    refresh_weeks();
    refresh();
}

}  // namespace tamsel
