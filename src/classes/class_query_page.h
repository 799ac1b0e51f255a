#pragma once

// The page "班级信息查询": searches the class index (classes, then their students and dormitory rows), shows a
// selected class's rows and exports what it holds. It also supplies the class-index controls of the settings page:
// the choice of the work folder and the rebuild of the index from it.

#include "classes/class_index.h"
#include "core/clock.h"
#include "fluent/containers.h"

#include <QString>

#include <functional>
#include <vector>

class QTableWidget;
class QTimer;
class QVBoxLayout;

namespace fluent {
class CaptionLabel;
class PrimaryPushButton;
class PushButton;
class SearchLineEdit;
class TableWidget;
}  // namespace fluent

namespace tamsel {

class Settings;
class UiPort;

class ClassQueryPage final : public fluent::ScrollArea {
    Q_OBJECT
public:
    // Builds the page and runs the first search, whose failure propagates. `ui` opens the folder and save dialogs;
    // `now` gives today's date for the export's default name.
    ClassQueryPage(ClassIndex& index, Settings& settings, UiPort& ui, QWidget* parent = nullptr,
                   Clock now = system_now);

    // Appends the folder button, the rebuild button and the source caption to the settings page's layout and fills
    // the caption (a failure there propagates). Must run before refresh_source, select_root or rebuild.
    void add_settings_controls(QVBoxLayout* layout);

    // Run after a successful rebuild, in this order, when set: the score page's and the competition-group
    // section's reload of their class choices. The main window sets them once those exist.
    std::function<void()> refresh_score_choices;
    std::function<void()> refresh_group_choices;

    // The handlers. Each catches its errors and shows them in a message bar.
    void refresh();         // the search over the box's text (the timer runs it)
    void class_selected();  // the selected class's rows, whatever the search text
    void refresh_source();  // the source caption and the rebuild button
    void select_root();     // asks for the work folder, stores it and rebuilds
    void rebuild();         // rebuilds the index from the stored folder
    void export_result();   // saves the held rows as a workbook

    static void configure_table(QTableWidget* table, int stretch_column);

    ClassIndex& index;
    Settings& settings;
    std::vector<ClassRecord> class_records;
    std::vector<StudentRecord> student_records;

    fluent::SearchLineEdit* query = nullptr;
    fluent::PushButton* export_button = nullptr;
    QTimer* timer = nullptr;
    fluent::TableWidget* class_table = nullptr;
    fluent::TableWidget* student_table = nullptr;
    fluent::CaptionLabel* class_count = nullptr;
    fluent::CaptionLabel* student_count = nullptr;
    fluent::CaptionLabel* source_label = nullptr;         // on the settings page
    fluent::PrimaryPushButton* rebuild_button = nullptr;  // on the settings page

private:
    void search();         // throws
    void update_source();  // throws
    void fill_students();
    QString stored_root() const;

    UiPort& ui_;
    Clock now_;
};

}  // namespace tamsel
