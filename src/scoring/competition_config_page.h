#pragma once

// The class-group section of the settings page: which classes form each competition group, their order inside the
// group (the column order of the summary workbooks) and the colour of each grade. Edits change working copies and
// the table only; "保存分组配置" writes them into the settings, where the exports and the score page read them.
// It is not a widget: it appends its controls to the settings page's layout.

#include "core/competition_groups.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QVBoxLayout;

namespace fluent {
class CaptionLabel;
class ComboBox;
class EditableComboBox;
class LineEdit;
class TableWidget;
}  // namespace fluent

namespace tamsel {

class Owner;

class CompetitionConfigPage final {
public:
    // The codes of the indexed classes (ClassIndex::classes without a query, field `code`); may throw. Empty or
    // null while there is no class index.
    using ClassCodes = std::function<QStringList()>;

    // The group and class code of the table's current row when it is selected; both absent otherwise.
    struct Selection {
        std::optional<QString> group;
        std::optional<QString> code;
    };

    // Reads the groups and colours from the owner's settings and appends the controls to `layout`. An error of
    // `class_index` propagates.
    CompetitionConfigPage(Owner& owner, ClassCodes class_index, QVBoxLayout* layout);
    ~CompetitionConfigPage();
    CompetitionConfigPage(const CompetitionConfigPage&) = delete;
    CompetitionConfigPage& operator=(const CompetitionConfigPage&) = delete;

    // Rebuilds the table from the working copies, selects the row of `select_code` (exact match) when there is one,
    // and writes the per-group counts into the status caption.
    void refresh(const QString& select_code = {});

    // Refills the class choices from the class index and the working groups, keeping a typed text. A failure of
    // the index goes to an error bar and leaves the field as it was.
    void refresh_class_choices();

    // Shows the colour of the grade of `class_code` in the colour field; leaves it alone for a code without grade.
    void sync_grade_color(const QString& class_code);

    // The colour field as six upper-case hexadecimal digits; ValueError otherwise.
    QString validated_color() const;

    // Puts the typed class at the end of the chosen group (out of any other) and gives its grade the typed colour.
    void add_or_move();

    Selection selected() const;
    // Copies the current row into the editor row.
    void load_selected();
    // Swaps the selected class with its neighbour inside its group: -1 up, 1 down. No wrap-around.
    void move_selected(int delta);
    // Takes the selected class out of its group; its grade keeps its colour.
    void remove_selected();

    // Writes both working copies into the settings and saves them, then refreshes the score page's class choices.
    void save();

    Owner& owner;
    ClassCodes class_index;
    ClassGroups groups;  // working copy, in GROUP_NAMES order
    GradeColors colors;  // working copy

    fluent::ComboBox* group = nullptr;
    fluent::EditableComboBox* class_code = nullptr;
    fluent::LineEdit* color = nullptr;
    fluent::TableWidget* table = nullptr;
    fluent::CaptionLabel* status = nullptr;

private:
    void fill_class_choices();
    QStringList* group_list(const QString& name);
    QString color_of_grade(const QString& grade) const;
    // Runs `body` at a signal's boundary; any error goes to an error bar titled `title`.
    void guarded(const QString& title, const std::function<void()>& body);

    // Context of every connection, so none can reach an editor that is gone.
    std::unique_ptr<QObject> context_;
};

}  // namespace tamsel
