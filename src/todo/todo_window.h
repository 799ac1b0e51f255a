#pragma once

// The four-quadrant board: a top-level window of its own with the open to-dos on four coloured cards and a
// one-line quick entry. Items are display-only; everything else is done on the page. It stays in step with the page
// only through the `changed` signals the main window connects.

#include "core/clock.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QWidget>

#include <array>
#include <functional>

namespace fluent {
class BodyLabel;
class CaptionLabel;
class CardWidget;
class ComboBox;
class LineEdit;
class ListWidget;
class PrimaryPushButton;
}  // namespace fluent

namespace tamsel {

class TodoStore;

struct QuadrantPosition {
    QStringView key;
    int row;
    int column;
};

// Grid cells: the important quadrants on top, the urgent ones on the right. This is also the order of the quick
// entry's choices and of the cards.
inline constexpr std::array<QuadrantPosition, 4> QUADRANT_POSITIONS{{
    {u"important", 0, 0},
    {u"urgent_important", 0, 1},
    {u"later", 1, 0},
    {u"urgent", 1, 1},
}};

struct QuadrantEmoji {
    QStringView key;
    QStringView emoji;
};

inline constexpr std::array<QuadrantEmoji, 4> QUADRANT_EMOJI{{
    {u"important", u"\U0001F4CC"},
    {u"urgent_important", u"\U0001F6A8"},
    {u"later", u"\U0001F33F"},
    {u"urgent", u"\u23F0"},
}};

struct QuadrantColors {
    QStringView key;
    QStringView light_background;
    QStringView light_border;
    QStringView dark_background;
    QStringView dark_border;
};

inline constexpr std::array<QuadrantColors, 4> QUADRANT_COLORS{{
    {u"important", u"#f1f6ff", u"#7ba5e2", u"#222e40", u"#557ab0"},
    {u"urgent_important", u"#fff2ef", u"#e38472", u"#3b2927", u"#b66c60"},
    {u"later", u"#f2faef", u"#8cbe8b", u"#263629", u"#6c9b6d"},
    {u"urgent", u"#fff8e8", u"#e2b65d", u"#3c3223", u"#ad8846"},
}};

class TodoWindow final : public QWidget {
    Q_OBJECT
public:
    // Builds the hidden board and fills it once; a store failure of that first fill propagates.
    explicit TodoWindow(TodoStore& store, Clock now = system_now);

    // Redraws every card, count and the summary from one store query. Never emits `changed`. A store failure
    // shows the error bar and leaves the board as it was.
    void refresh();

    // Adds a to-do from the quick entry (Return in the title field, or the button).
    void add_todo();

    // Refreshes, then shows the board in its normal state, raised and active. When the refresh fails the window
    // stays as it was (a hidden board stays hidden).
    void show_and_activate();

    TodoStore& store;

    fluent::BodyLabel* summary = nullptr;
    fluent::LineEdit* quick_title = nullptr;
    fluent::ComboBox* quick_quadrant = nullptr;
    QStringList quick_keys;  // index for index the entries of quick_quadrant
    fluent::PrimaryPushButton* quick_add = nullptr;

    // By quadrant key; filled in the order of QUADRANT_POSITIONS.
    QHash<QString, fluent::ListWidget*> lists;
    QHash<QString, fluent::CaptionLabel*> count_labels;
    QHash<QString, fluent::CardWidget*> cards;

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build_ui();
    // Reads the store, then redraws; throws what the store throws, before anything is touched.
    void reload();
    // Row heights for the list's present width.
    void fit_rows(fluent::ListWidget* list);
    bool guarded(const QString& title, const std::function<void()>& work);

    Clock now_;
};

}  // namespace tamsel
