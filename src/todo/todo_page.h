#pragma once

// The main window's page "我的待办": the to-dos in a table filtered by status, the open and done counts, actions on
// the current row, the entry form and the button that asks for the board. It keeps no data of its own: every
// refresh reads the store afresh. It meets the board only through the signals the main window connects.

#include "core/clock.h"
#include "fluent/containers.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace fluent {
class CheckBox;
class ComboBox;
class FastCalendarPicker;
class LineEdit;
class PrimaryPushButton;
class PushButton;
class StrongBodyLabel;
class TableWidget;
}  // namespace fluent

namespace tamsel {

class TodoStore;
class UiPort;

class TodoPage final : public fluent::ScrollArea {
    Q_OBJECT
public:
    enum Column { TITLE = 0, STATUS, DUE, QUADRANT, NOTE, COLUMN_COUNT };
    // Data roles of a row's column-0 item.
    static constexpr int ID_ROLE = Qt::UserRole;
    static constexpr int COMPLETED_ROLE = Qt::UserRole + 1;

    // Builds the page and fills it once; a store failure of that first fill propagates. `ui` asks the delete
    // confirmation; `now` gives "today".
    TodoPage(TodoStore& store, UiPort& ui, QWidget* parent = nullptr, Clock now = system_now);

    // Reloads the table, the summary and the enabled state of the row actions. Never emits `changed`. A store
    // failure shows the error bar and leaves the page as it was.
    void refresh();

    // (id, completed) of the table's current row, as stored at the last refresh.
    std::optional<std::pair<QString, bool>> selected() const;

    // The handlers. Each change to the store is followed by a refresh and then `changed`; a refusal or a failure
    // shows an error bar and emits nothing.
    void add_todo();
    void toggle_selected();
    void delete_selected();
    void move_selected();

    TodoStore& store;

    fluent::LineEdit* title_edit = nullptr;
    fluent::ComboBox* quadrant = nullptr;
    fluent::CheckBox* due_enabled = nullptr;
    fluent::FastCalendarPicker* due_picker = nullptr;
    fluent::LineEdit* note_edit = nullptr;
    fluent::PrimaryPushButton* add_button = nullptr;
    fluent::ComboBox* filter = nullptr;
    fluent::StrongBodyLabel* summary = nullptr;
    fluent::PrimaryPushButton* open_board = nullptr;
    fluent::TableWidget* table = nullptr;
    fluent::PushButton* toggle_button = nullptr;
    fluent::ComboBox* move_quadrant = nullptr;
    fluent::PushButton* move_button = nullptr;
    fluent::PushButton* delete_button = nullptr;

signals:
    void changed();
    void openBoardRequested();

private:
    QWidget* build_form();
    void build_table();
    // Reads the store and refills the page; throws what the store throws, before anything is touched.
    void reload();
    // After a change to the store: refresh, then tell the board.
    void finish_change();
    // Runs `work`; an error shows the error bar `title` with its text. True when `work` finished.
    bool guarded(const QString& title, const std::function<void()>& work);
    void show_error(const QString& title, const QString& message);
    QString status_key() const;

    UiPort& ui_;
    Clock now_;
};

}  // namespace tamsel
