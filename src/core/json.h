#pragma once

// Ordered JSON: objects keep their members in insertion order and numbers keep their lexeme, so a file read
// and written again keeps its order, its "1.0" and its 20-digit integers.

#include "core/error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace tamsel::json {

// A text that is not valid JSON. The message names line and column (1-based; the column counts code points),
// e.g. "第3行第5列：缺少逗号".
class ParseError final : public ValueError {
public:
    ParseError(QString message, int line, int column) : ValueError(std::move(message)), line_(line), column_(column) {}
    int line() const noexcept { return line_; }
    int column() const noexcept { return column_; }

private:
    int line_;
    int column_;
};

enum class Type { Null, Bool, Number, String, Array, Object };

class Value;
namespace detail {
class Parser;
}
using Array = std::vector<Value>;
using Member = std::pair<QString, Value>;

// Members in insertion order. Lookup is linear: objects here are small (settings, details, manifests).
class Object final {
public:
    using iterator = std::vector<Member>::iterator;
    using const_iterator = std::vector<Member>::const_iterator;

    qsizetype size() const;
    bool empty() const;
    bool contains(QStringView key) const;
    const Value* find(QStringView key) const;  // nullptr when absent
    Value* find(QStringView key);
    Value value(QStringView key) const;        // a copy; Null when absent
    Value& operator[](const QString& key);     // appends Null at the end when absent
    void insert(const QString& key, Value v);  // replaces in place when present, else appends
    bool remove(QStringView key);              // true when a member was removed

    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;

    bool operator==(const Object& other) const;  // same members in the same order

private:
    friend class detail::Parser;
    std::vector<Member> members_;
};

class Value final {
public:
    Value();  // Null
    Value(std::nullptr_t);
    Value(bool b);
    Value(int v);
    Value(long v);  // so that qsizetype and long pick an integer, not a double (long differs from qint64 here)
    Value(qint64 v);
    Value(double v);  // shortest round-trip lexeme, "1.0" for whole values; non-finite values throw ValueError
    Value(const QString& s);
    Value(const char16_t* s);
    Value(Array a);
    Value(Object o);
    // Guard: without it a const char* or pointer would silently pick Value(bool).
    template <typename T>
    Value(const T*) = delete;

    // A number from its lexeme, which must follow the JSON number grammar; else ValueError.
    static Value number(QByteArray lexeme);

    Type type() const;
    bool is_null() const { return type() == Type::Null; }
    bool is_bool() const { return type() == Type::Bool; }
    bool is_number() const { return type() == Type::Number; }
    bool is_string() const { return type() == Type::String; }
    bool is_array() const { return type() == Type::Array; }
    bool is_object() const { return type() == Type::Object; }

    bool to_bool() const;                  // false unless a true boolean
    QString to_string() const;             // the text of a string, "" otherwise
    QByteArray number_lexeme() const;      // the stored lexeme of a number, "" otherwise
    std::optional<qint64> to_int() const;  // a number whose lexeme is an integer (no '.', no exponent) in range
    double to_double() const;              // a number's value (±inf beyond range), 0 otherwise

    // Precondition: the right type (checked with Q_ASSERT in debug builds).
    const Array& array() const;
    Array& array();
    const Object& object() const;
    Object& object();

    bool operator==(const Value& other) const;  // structural; numbers compare by lexeme ("1" != "1.0")

private:
    struct Number {
        QByteArray lexeme;
        bool operator==(const Number&) const = default;
    };
    std::variant<std::nullptr_t, bool, Number, QString, Array, Object> data_;
};

// Strict RFC 8259: UTF-8 validated, no byte-order mark, no trailing data except white space, nesting deeper than
// 512 refused. Duplicate keys: the last value wins, at the position of the first. Lone surrogate escapes
// ("\udc00") are accepted and kept as such in the QString. Throws ParseError.
Value parse(QByteArrayView utf8);

// Settings layout: two spaces per level, one member or element per line, "," at line ends, ": " after names,
// empty [] and {} on one line, non-ASCII as is, no final newline. `newline` separates the lines.
QByteArray write_indented(const Value& v, QByteArrayView newline = "\n");

// One line with ", " and ": " separators.
QByteArray write_line(const Value& v);

// Keys sorted by code point, no spaces: the bytes that signatures cover.
QByteArray write_canonical(const Value& v);

// All writers escape strings as JSON requires: \" \\ \b \f \n \r \t, other control characters as \u00xx
// (lower-case hex); "/" and DEL are not escaped; non-ASCII is written as UTF-8; a lone surrogate, which a
// QString may hold, is written as a \udxxx escape so the output stays valid UTF-8.

}  // namespace tamsel::json
