#pragma once

// The competition's fixed scoring items. They give the score page its item choices for each direction and the
// summary workbooks their fixed item rows; they do not limit what may be booked.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tamsel {

inline constexpr QStringView DIRECTION_DEDUCTION = u"扣分";
inline constexpr QStringView DIRECTION_BONUS = u"加分";

// The items that take both a bonus and a deduction; the head of both direction lists.
extern const QStringList MIXED_ITEMS;
// The choices for a deduction: MIXED_ITEMS, then the deduction-only items.
extern const QStringList DEDUCTION_ITEMS;
// The choices for a bonus: MIXED_ITEMS, then the bonus-only items.
extern const QStringList BONUS_ITEMS;
// DEDUCTION_ITEMS then BONUS_ITEMS, each item once (13 items): the summary's fixed rows, and what tells a default
// item from one the user typed.
extern const QStringList DEFAULT_ITEMS;

// The fixed choices of a direction: BONUS_ITEMS for exactly "加分", DEDUCTION_ITEMS for anything else.
const QStringList& direction_items(QStringView direction);

}  // namespace tamsel
