/*
 * Defines the fixed item lists. The bonus and deduction lists each start with MIXED_ITEMS, and
 * DEFAULT_ITEMS merges them.
 */
#include "scoring/score_items.h"

using namespace Qt::StringLiterals;

namespace tamsel {

namespace {

QStringList joined_once(const QStringList& first, const QStringList& second)
{
    QStringList out = first + second;
    out.removeDuplicates();  // keeps each first occurrence
    return out;
}

}  // namespace

// Globals in one file are initialised in order of appearance, so the lists built from this one
// must stay below it.
const QStringList MIXED_ITEMS{u"纪律扣分"_s, u"卫生扣分"_s, u"出勤扣分"_s};

const QStringList DEDUCTION_ITEMS = MIXED_ITEMS + QStringList{u"寝室"_s, u"校服"_s, u"7S"_s, u"严重违纪扣分"_s};

const QStringList BONUS_ITEMS = MIXED_ITEMS + QStringList{u"纪律优胜"_s, u"卫生优胜"_s,   u"校服面貌优胜"_s,
                                                          u"文明寝室"_s, u"值周班加分"_s, u"好人好事"_s};

// 7 deduction and 9 bonus items share 3 mixed ones, leaving 13.
const QStringList DEFAULT_ITEMS = joined_once(DEDUCTION_ITEMS, BONUS_ITEMS);

const QStringList& direction_items(QStringView direction)
{
    return direction == DIRECTION_BONUS ? BONUS_ITEMS : DEDUCTION_ITEMS;
}

}  // namespace tamsel
