#include "core/archive_rows.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace tamsel {

namespace {

// Code point order of two texts: UTF-16 order, except that surrogates (code points beyond U+FFFF) come after
// U+E000..U+FFFF. Shared strings (most days) are equal at once.
int code_point_order(QStringView a, QStringView b)
{
    if (a.data() == b.data() && a.size() == b.size()) return 0;
    const qsizetype n = std::min(a.size(), b.size());
    const auto [pa, pb] = std::mismatch(a.begin(), a.begin() + n, b.begin());
    if (pa == a.begin() + n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    const auto rank = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= 0xD800 && u < 0xE000 ? u + 0x2000 : (u >= 0xE000 ? u - 0x800 : u);
    };
    return rank(*pa) < rank(*pb) ? -1 : 1;
}

constexpr int DAY_WORDS = 2;
constexpr int CREATED_WORDS = 3;

void pack(QByteArrayView text, quint64* words, int count)
{
    const qsizetype n = std::min<qsizetype>(text.size(), count * 8);
    for (qsizetype i = 0; i < n; ++i)
        words[i / 8] |= static_cast<quint64>(static_cast<uchar>(text[i])) << (56 - 8 * (i % 8));
}

// Byte order of two texts by their packed prefixes: -1, 0 or 1; `whole` is set when both are longer than the
// prefix and equal in it, so that only the texts can tell.
int compare_packed(const quint64* a, const quint64* b, int count, quint32 a_size, quint32 b_size, bool& whole)
{
    for (int i = 0; i < count; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    const auto width = static_cast<quint32>(count * 8);
    if (a_size > width && b_size > width) {
        whole = true;
        return 0;
    }
    // One ends within the prefix: it is a prefix of the other, or both are equal.
    return a_size == b_size ? 0 : (a_size < b_size ? -1 : 1);
}

// True when row a comes before row b in the search order; texts(i) gives row i's day and creation texts for the
// rare comparison that the keys cannot decide.
template <typename Texts>
bool newer(const OrderKey& a, const OrderKey& b, std::size_t ia, std::size_t ib, const Texts& texts)
{
    bool whole = false;
    int order = compare_packed(a.words.data(), b.words.data(), DAY_WORDS, a.day_size, b.day_size, whole);
    if (whole) order = code_point_order(texts(ia).first, texts(ib).first);
    if (order != 0) return order > 0;
    whole = false;
    order = compare_packed(a.words.data() + DAY_WORDS, b.words.data() + DAY_WORDS, CREATED_WORDS, a.created_size,
                           b.created_size, whole);
    if (whole) order = code_point_order(texts(ia).second, texts(ib).second);
    return order > 0;
}

}  // namespace

RecordReader::RecordReader(const sqlite::Statement& rows, bool whole, qint64 expected)
    : rows_(rows),
      whole_(whole),
      // Like QString::fromUtf8: a leading byte-order mark is kept, every call stands alone.
      decoder_(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom)
{
    for (std::size_t i = 0; i < at_.size(); ++i) at_[i] = rows_.column_index(PhotoRecord::COLUMNS[i]);
    // Room that is never filled is never touched either; the cap keeps a strange row id from asking for too much.
    const auto room = static_cast<std::size_t>(std::clamp<qint64>(expected, 0, 4'000'000));
    records_.reserve(room);
    keys_.reserve(room);
}

OrderKey order_key(QByteArrayView day, QByteArrayView created)
{
    OrderKey key;
    pack(day, key.words.data(), DAY_WORDS);
    pack(created, key.words.data() + DAY_WORDS, CREATED_WORDS);
    key.day_size = static_cast<quint32>(std::min<qsizetype>(day.size(), 0xFFFFFFFF));
    key.created_size = static_cast<quint32>(std::min<qsizetype>(created.size(), 0xFFFFFFFF));
    return key;
}

void RecordReader::read()
{
    const auto text = [this](std::size_t column) { return rows_.utf8(at_[column]); };
    keys_.push_back(order_key(text(1), text(9)));
    PhotoRecord& r = records_.emplace_back();
    r.id = QString::fromUtf8(text(0));
    r.day = day_(text(1));
    r.category = category_(text(2));
    r.kind = kind_(text(3));
    if (whole_) r.subject = subject_(text(4));
    r.note = note_(text(5));
    r.original = QString::fromUtf8(text(6));
    r.path = path(text(7));
    if (whole_) r.digest = QString::fromUtf8(text(8));
    // The sort needs the creation time's text only when its key cannot hold it whole.
    if (whole_ || keys_.back().created_size > CREATED_WORDS * 8) r.created = created(text(9));
    r.details = details_(text(10));
}

std::vector<PhotoRecord> RecordReader::newest_first()
{
    // Sorting positions by compact keys is far cheaper than sorting the records; the records then move into place
    // along the permutation's cycles, without a second list.
    std::vector<std::size_t> order(records_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto texts = [this](std::size_t i) {
        return std::pair<const QString&, const QString&>(records_[i].day, records_[i].created);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return newer(keys_[a], keys_[b], a, b, texts); });
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == i) continue;
        PhotoRecord first = std::move(records_[i]);
        std::size_t j = i;
        while (order[j] != i) {
            const std::size_t from = order[j];
            records_[j] = std::move(records_[from]);
            order[j] = j;
            j = from;
        }
        records_[j] = std::move(first);
        order[j] = j;
    }
    keys_.clear();
    return std::move(records_);
}

QString RecordReader::path(QByteArrayView utf8)
{
    // Records of one day and category share their folder; only the file name is new.
    const qsizetype cut = std::max(utf8.lastIndexOf('/'), utf8.lastIndexOf('\\')) + 1;
    const QString folder = folder_(utf8.first(cut));
    const QByteArrayView name = utf8.sliced(cut);
    QString out(folder.size() + decoder_.requiredSpace(name.size()), Qt::Uninitialized);
    QChar* end = std::copy(folder.cbegin(), folder.cend(), out.data());
    end = decoder_.appendToBuffer(end, name);
    out.truncate(end - out.constData());
    return out;
}

QString RecordReader::created(QByteArrayView utf8)
{
    if (utf8 != QByteArrayView(created_key_) || created_.isNull()) {
        // The buffer is reused: no allocation for the key once it is large enough.
        created_key_.resize(utf8.size());
        std::copy(utf8.begin(), utf8.end(), created_key_.begin());
        created_ = QString::fromUtf8(utf8);
    }
    return created_;
}

QStringList categories_newest_first(sqlite::Statement& rows)
{
    // Each category's newest record, the first of equals in table order; the categories then in those records'
    // order.
    struct Newest {
        OrderKey key;
        std::size_t row = 0;
        QString day;  // the texts, for keys that cannot decide alone
        QString created;
    };
    const int category_at = rows.column_index(u"category");
    const int day_at = rows.column_index(u"day");
    const int created_at = rows.column_index(u"created");
    sqlite::TextCache categories;
    QHash<QString, qsizetype> index;
    std::vector<Newest> newest;
    QStringList names;
    Newest current;
    const auto texts = [&](std::size_t i) {
        const Newest& n = i < newest.size() ? newest[i] : current;
        return std::pair<const QString&, const QString&>(n.day, n.created);
    };
    for (std::size_t row = 0; rows.step(); ++row) {
        const QString category = categories(rows.utf8(category_at));
        const QByteArrayView day = rows.utf8(day_at);
        const QByteArrayView created = rows.utf8(created_at);
        // The texts are only looked at for keys that cannot decide, which needs texts longer than the key.
        const OrderKey key = order_key(day, created);
        current = {key, row, key.day_size > DAY_WORDS * 8 ? QString::fromUtf8(day) : QString(),
                   key.created_size > CREATED_WORDS * 8 ? QString::fromUtf8(created) : QString()};
        const auto known = index.constFind(category);
        if (known == index.cend()) {
            index.insert(category, static_cast<qsizetype>(newest.size()));
            names.append(category);
            newest.push_back(std::move(current));
        } else if (const auto at = static_cast<std::size_t>(*known);
                   newer(current.key, newest[at].key, newest.size(), at, texts)) {
            newest[at] = std::move(current);
        }
    }
    std::vector<std::size_t> order(newest.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (newer(newest[a].key, newest[b].key, a, b, texts)) return true;
        return !newer(newest[b].key, newest[a].key, b, a, texts) && newest[a].row < newest[b].row;
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (const std::size_t i : order) sorted.append(names[static_cast<qsizetype>(i)]);
    return sorted;
}

}  // namespace tamsel
