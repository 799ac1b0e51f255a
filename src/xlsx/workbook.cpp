/*
 * Opens the package, finds the workbook part through the package-level relationships (falling back
 * to xl/workbook.xml), then parses it for the 1904 flag, the first view's active tab and the sheet
 * entries. It then reads the workbook part's relationships to turn each entry's r:id into a
 * worksheet part and to locate the shared strings, styles and theme. Shared strings and styles are
 * kept in the shared Book, which each SheetReader also holds, so sheets read later use the same
 * archive and tables. Both constructors set the archive and then call load() once.
 */
#include "xlsx/workbook.h"

#include "xlsx/book.h"

#include <QHash>

namespace tamsel::xlsx {

using namespace Qt::StringLiterals;
using detail::XmlPart;

namespace {

// Only relationships with an internal target are stored, keyed by their Id.
struct Relationship {
    QString type;    // the last segment of the type URI ("worksheet", "styles", ...)
    QString target;  // resolved part name
};

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty name used for the package root
// has no slash and gives "_rels/.rels".
QString rels_part(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    if (slash < 0) return u"_rels/"_s + part + u".rels"_s;
    return part.left(slash) + u"/_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}

// The relationships of `source` by id; empty when the part has none.
QHash<QString, Relationship> read_relationships(const std::shared_ptr<const detail::Archive>& archive,
                                                const QString& source)
{
    QHash<QString, Relationship> result;
    const QString part = rels_part(source);
    // A part without a relationships part yields an empty map rather than an error, so callers
    // fall back on their defaults.
    if (archive->locate(part) < 0) return result;
    XmlPart x(archive, part, detail::kMaxOtherPart);
    if (!x.next_child() || x.xml().name() != u"Relationships") x.fail(QStringLiteral("缺少 Relationships 元素"));
    while (x.next_child()) {
        // External targets are not parts of the package, so they are never stored; every child,
        // kept or not, is skipped past afterwards.
        if (x.is(u"Relationship") && x.attr("TargetMode") != u"External") {
            const QStringView type = x.attr("Type");
            // The type keeps only the text after its last '/': ".../relationships/worksheet"
            // becomes "worksheet". A type without '/' gives -1 + 1 = 0 and is kept whole. A
            // repeated Id replaces the earlier entry.
            Relationship r{type.sliced(type.lastIndexOf(u'/') + 1).toString(),
                           detail::resolve_target(source, x.attr("Target"))};
            result.insert(x.attr("Id").toString(), std::move(r));
        }
        x.skip();
    }
    return result;
}

// The relationship id attribute (r:id under any prefix) of the current element.
QString relationship_id(XmlPart& x)
{
    // Any namespaced attribute with the local name "id" counts, whatever its prefix. An unprefixed
    // id is not taken, and the result is empty when there is none.
    const QXmlStreamAttributes attributes = x.xml().attributes();
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.name() == u"id" && !a.namespaceUri().isEmpty()) return a.value().toString();
    }
    return {};
}

}  // namespace

namespace detail {

// `out` is cleared but keeps its capacity, since read_shared_strings passes the same buffer for
// every item. Text is taken from direct <t> children and from <t> inside <r> runs. The length cap
// is checked before each piece is appended. Escapes are decoded once, over the joined text.
void read_rich_text(XmlPart& x, QString& out)
{
    out.resize(0);
    QString piece;
    const auto add = [&]() {
        x.text(piece);
        if (out.size() + piece.size() > kMaxText) x.fail(QStringLiteral("文本过长"));
        out += piece;
    };
    while (x.next_child()) {
        if (x.is(u"t")) {
            add();
        } else if (x.is(u"r")) {
            while (x.next_child()) {
                if (x.is(u"t")) {
                    add();
                } else {
                    x.skip();
                }
            }
        } else {
            x.skip();  // phonetic runs and properties
        }
    }
    decode_escapes(out);
}

// `ends_` holds the cumulative end offset of each string in `text_`. Appending "ab" and then "cde"
// gives text_ "abcde" and ends_ {2, 5}, so string 1 spans offsets 2 to 5. Both caps are checked
// before anything is appended, which also keeps the offsets within quint32.
void SharedStrings::append(const Archive& archive, QStringView s)
{
    if (size() >= kMaxSharedStrings) archive.fail(QStringLiteral("共享字符串过多"));
    if (text_.size() + s.size() > kMaxSharedChars) archive.fail(QStringLiteral("共享字符串的总长度过大"));
    text_.append(s);
    ends_.push_back(static_cast<quint32>(text_.size()));
}

// Each <si> becomes one entry, in document order, so a cell's shared-string index addresses it
// directly. Other children are skipped and take no index.
SharedStrings read_shared_strings(const std::shared_ptr<const Archive>& archive, const QString& part)
{
    SharedStrings strings;
    XmlPart x(archive, part, kMaxStringsPart);
    if (!x.next_child() || x.xml().name() != u"sst") x.fail(QStringLiteral("缺少 sst 元素"));
    QString text;
    while (x.next_child()) {
        if (!x.is(u"si")) {
            x.skip();
            continue;
        }
        read_rich_text(x, text);
        strings.append(*archive, text);
    }
    return strings;
}

}  // namespace detail

// book_ must exist before load(), which reads the archive through it.
Workbook::Workbook(const QString& path) : book_(std::make_shared<detail::Book>())
{
    book_->archive = detail::Archive::open_file(path);
    load();
}

// Uses the private default constructor and then fills the workbook the same way as the path
// constructor.
Workbook Workbook::from_bytes(const QByteArray& data, const QString& name)
{
    Workbook wb;
    wb.book_ = std::make_shared<detail::Book>();
    wb.book_->archive = detail::Archive::open_bytes(data, name);
    wb.load();
    return wb;
}

Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

void Workbook::load()
{
    const std::shared_ptr<const detail::Archive>& archive = book_->archive;

    QString workbook_part;
    // An empty source name reads the package root's relationships; the first officeDocument target
    // found is used.
    for (const Relationship& r : read_relationships(archive, QString())) {
        if (r.type == u"officeDocument") {
            workbook_part = r.target;
            break;
        }
    }
    if (workbook_part.isEmpty()) workbook_part = u"xl/workbook.xml"_s;

    struct Entry {
        QString name;
        Visibility visibility;
        QString id;
    };
    std::vector<Entry> entries;
    int active_tab = 0;
    {
        XmlPart x(archive, workbook_part, detail::kMaxOtherPart);
        if (!x.next_child() || x.xml().name() != u"workbook") x.fail(QStringLiteral("缺少 workbook 元素"));
        while (x.next_child()) {
            if (x.is(u"workbookPr")) {
                // A workbookPr without date1904 leaves the 1900 system.
                book_->date1904 = detail::xml_bool(x.attr("date1904"), false);
                x.skip();
            } else if (x.is(u"bookViews")) {
                // Only the first workbookView is read. A missing or non-numeric activeTab gives
                // tab 0.
                bool first = true;
                while (x.next_child()) {
                    if (first && x.is(u"workbookView")) {
                        first = false;
                        bool ok = false;
                        const int tab = x.attr("activeTab").toInt(&ok);
                        active_tab = ok ? tab : 0;
                    }
                    x.skip();
                }
            } else if (x.is(u"sheets")) {
                while (x.next_child()) {
                    if (x.is(u"sheet")) {
                        const QStringView state = x.attr("state");
                        // Any other state, or none, counts as visible.
                        const Visibility v = state == u"hidden"       ? Visibility::Hidden
                                             : state == u"veryHidden" ? Visibility::VeryHidden
                                                                      : Visibility::Visible;
                        if (entries.size() >= 100000) archive->fail(QStringLiteral("工作表过多"));
                        // Entries are kept even without a relationship id; the worksheet filter
                        // below drops them.
                        entries.push_back({x.attr("name").toString(), v, relationship_id(x)});
                    }
                    x.skip();
                }
            } else {
                x.skip();
            }
        }
    }

    QString strings_part, styles_part, theme_part;
    const QHash<QString, Relationship> rels = read_relationships(archive, workbook_part);
    for (const Relationship& r : rels) {
        if (r.type == u"sharedStrings")
            strings_part = r.target;
        else if (r.type == u"styles")
            styles_part = r.target;
        else if (r.type == u"theme")
            theme_part = r.target;
    }

    // The active tab is an index into all entries, including non-worksheets. An out-of-range value
    // becomes 0.
    if (active_tab < 0 || active_tab >= static_cast<int>(entries.size())) active_tab = 0;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const Entry& e = entries[static_cast<std::size_t>(i)];
        // Without a relationship (an empty r:id, as for macro modules) the entry is no worksheet either.
        const auto r = rels.constFind(e.id);
        if (r == rels.cend() || r->type != u"worksheet") continue;  // chart, dialog and macro sheets
        // This converts an entry index into a sheets_ index. With entries [chart, A, B] and active
        // tab 2, B lands at sheets_[1], so active_ = 1. With active tab 0, the chart, active_
        // keeps its initial -1.
        if (i == active_tab) active_ = static_cast<int>(sheets_.size());
        sheets_.push_back({e.name, e.visibility, r->target});
    }

    // Without a shared-strings part, the Book keeps its empty table.
    if (!strings_part.isEmpty() && archive->locate(strings_part) >= 0)
        book_->shared_strings = detail::read_shared_strings(archive, strings_part);
    // Called even when no styles or theme relationship was found, in which case the part names are
    // empty.
    book_->styles = Styles::read(archive, styles_part, theme_part);
}

bool Workbook::date1904() const
{
    return book_->date1904;
}

const Styles& Workbook::styles() const
{
    return book_->styles;
}

const QString& Workbook::sheet_part(int index) const
{
    // An out-of-range index is reported through the archive's fail, so the message names the
    // workbook.
    if (index < 0 || index >= static_cast<int>(sheets_.size()))
        book_->archive->fail(QStringLiteral("没有所需的工作表"));
    return sheets_[static_cast<std::size_t>(index)].part;
}

SheetReader Workbook::read_sheet(int index) const
{
    const QString& part = sheet_part(index);
    // The reader shares book_, which keeps the archive and the shared tables alive for as long as
    // the reader exists.
    return SheetReader(book_, part, sheets_[static_cast<std::size_t>(index)].name);
}

}  // namespace tamsel::xlsx
