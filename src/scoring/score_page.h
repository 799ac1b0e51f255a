#pragma once

// The navigation page "三项竞赛计分": one score record at a time, optionally linked to an archived competition photo,
// with the week's records listed below and the controls of the summary exports. It is not a widget: it asks its
// owner for a navigation page and fills it, and it owns its score store.

#include "core/archive.h"
#include "core/clock.h"
#include "scoring/score_store.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QTableWidget;

namespace fluent {
class CaptionLabel;
class ComboBox;
class EditableComboBox;
class FastCalendarPicker;
class LineEdit;
class PrimaryPushButton;
class ScrollArea;
}  // namespace fluent

namespace tamsel {

class Owner;

class ScorePage final {
public:
    // The codes of the indexed classes (ClassIndex::classes without a query, field `code`); may throw
    // DatabaseError. Without one, the class choices hold only the configured classes.
    using ClassCodes = std::function<QStringList()>;

    // Opens the store in the owner's settings home and builds the page. Every failure propagates.
    explicit ScorePage(Owner& owner, ClassCodes indexed_codes = {}, Clock now = system_now);
    ~ScorePage();
    ScorePage(const ScorePage&) = delete;
    ScorePage& operator=(const ScorePage&) = delete;

    // Links `record` and takes its day, week, month, source and area into the form. A record whose details are
    // not a JSON object, or whose day is not a date, is refused with an error bar and changes nothing.
    void prefill_record(const PhotoRecord& record);
    // Drops the photo link; the form keeps its values.
    void clear_link();
    // Refills the class choices (configured classes, then indexed ones) keeping the typed text. Errors go to an
    // error bar and leave the field as it was.
    void refresh_class_choices();
    // Refills the item choices for `direction`, keeping a typed temporary item. Errors as above.
    void update_items(const QString& direction);

    // Saves the form as one record; refusals go to an error bar and change nothing.
    void add_record();
    // Refills the week filter, selecting `selected` or, when empty, the entry that was current. Throws.
    void refresh_weeks(const QString& selected = {});
    // Reloads the records of the chosen week into the table and the summary line. Throws.
    void refresh();
    // Removes the record of the table's current row, when it is selected, after a confirmation.
    void remove_selected();

    // ---- The summary export commands (weekly, monthly) are declared here and connected in the constructor. ----
    // Write the weekly / monthly summary workbook (score_page_export.cpp).
    void export_week();
    void export_month_summary();

    Owner& owner;
    ClassCodes class_index;
    ScoreStore store;
    std::optional<PhotoRecord> archive_record;  // the linked photo

    fluent::ScrollArea* page = nullptr;
    fluent::CaptionLabel* linked = nullptr;
    fluent::FastCalendarPicker* day = nullptr;
    fluent::LineEdit* week = nullptr;
    fluent::EditableComboBox* class_code = nullptr;
    fluent::EditableComboBox* item = nullptr;
    fluent::ComboBox* direction = nullptr;
    fluent::LineEdit* points = nullptr;
    fluent::LineEdit* note = nullptr;
    fluent::ComboBox* filter_week = nullptr;
    QTableWidget* table = nullptr;
    fluent::CaptionLabel* summary = nullptr;
    fluent::PrimaryPushButton* export_week_button = nullptr;  // "导出当前周汇总 Excel"
    fluent::LineEdit* export_month = nullptr;
    fluent::LineEdit* excluded_weeks = nullptr;
    fluent::PrimaryPushButton* export_month_button = nullptr;  // "导出月汇总 Excel"

    std::vector<ScoreRecord> records;  // what the table shows, row i = element i

private:
    void build();
    void fill_class_choices();
    void fill_items(const QString& direction);
    // Runs `body`; an error goes to an error bar titled `title`. True when it ran through.
    bool guarded(const QString& title, const std::function<void()>& body);

    Clock now_;
    // Context of every connection, so none can reach a page that is gone.
    std::unique_ptr<QObject> context_;
};

// The text of the points field as a number: an optional sign, digits with an optional decimal point, an optional
// exponent. ValueError when it is none.
double parse_points(const QString& text);

// The details of a photo record as an object ({} for an empty text); ValueError when they are not an object.
json::Object details_of(const PhotoRecord& record);

// The value of a details member as text: a string as it is, a number as written, anything else "".
QString detail_text(const json::Object& details, QStringView key);

}  // namespace tamsel
