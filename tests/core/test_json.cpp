/*
 * Checks the JSON parser and writers of the json namespace against the JSONTestSuite files on disk
 * and against hand-written inputs. Each slot with a _data twin runs once per row. corpus_data
 * classifies every corpus file by its name prefix. corpus then parses each file, checks the error
 * position on refusal and, on acceptance, sends the value through write_indented and write_line
 * and back through parse. The helper parse_error reduces a parse to one string, either the message
 * or "(accepted)", so each error row compares a single value. The other slots pin the nesting
 * limit, duplicate keys, string decoding, the exact bytes of the three writers and the Object and
 * Value accessors.
 */
#include "core/json.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tamsel;

namespace {

// The corpus's implementation-defined cases and our decision for each. Numbers of any size are kept as their
// lexeme; escaped lone surrogates are kept in the QString (and written back as escapes); every byte sequence
// that is not valid UTF-8 is refused, as are UTF-16 texts and a byte-order mark; 500 levels of nesting are within
// the limit of 512.
const QHash<QString, bool>& implementation_defined()
{
    // Built on the first call and shared by every later call. A corpus file whose name starts with
    // neither "y_" nor "n_" has to appear here, or corpus_data fails.
    static const QHash<QString, bool> table = {
        {u"i_number_double_huge_neg_exp.json"_s, true},
        {u"i_number_huge_exp.json"_s, true},
        {u"i_number_neg_int_huge_exp.json"_s, true},
        {u"i_number_pos_double_huge_exp.json"_s, true},
        {u"i_number_real_neg_overflow.json"_s, true},
        {u"i_number_real_pos_overflow.json"_s, true},
        {u"i_number_real_underflow.json"_s, true},
        {u"i_number_too_big_neg_int.json"_s, true},
        {u"i_number_too_big_pos_int.json"_s, true},
        {u"i_number_very_big_negative_int.json"_s, true},
        {u"i_object_key_lone_2nd_surrogate.json"_s, true},
        {u"i_string_1st_surrogate_but_2nd_missing.json"_s, true},
        {u"i_string_1st_valid_surrogate_2nd_invalid.json"_s, true},
        {u"i_string_incomplete_surrogate_and_escape_valid.json"_s, true},
        {u"i_string_incomplete_surrogate_pair.json"_s, true},
        {u"i_string_incomplete_surrogates_escape_valid.json"_s, true},
        {u"i_string_invalid_lonely_surrogate.json"_s, true},
        {u"i_string_invalid_surrogate.json"_s, true},
        {u"i_string_inverted_surrogates_U+1D11E.json"_s, true},
        {u"i_string_lone_second_surrogate.json"_s, true},
        {u"i_structure_500_nested_arrays.json"_s, true},
        {u"i_string_UTF-16LE_with_BOM.json"_s, false},
        {u"i_string_UTF-8_invalid_sequence.json"_s, false},
        {u"i_string_UTF8_surrogate_U+D800.json"_s, false},
        {u"i_string_invalid_utf-8.json"_s, false},
        {u"i_string_iso_latin_1.json"_s, false},
        {u"i_string_lone_utf8_continuation_byte.json"_s, false},
        {u"i_string_not_in_unicode_range.json"_s, false},
        {u"i_string_overlong_sequence_2_bytes.json"_s, false},
        {u"i_string_overlong_sequence_6_bytes.json"_s, false},
        {u"i_string_overlong_sequence_6_bytes_null.json"_s, false},
        {u"i_string_truncated-utf-8.json"_s, false},
        {u"i_string_utf16BE_no_BOM.json"_s, false},
        {u"i_string_utf16LE_no_BOM.json"_s, false},
        {u"i_structure_UTF-8_BOM_empty_object.json"_s, false},
    };
    return table;
}

QString corpus_dir()
{
    // Adjacent string literals join at compile time, so TAMSEL_TESTDATA_DIR has to expand to a
    // narrow string literal for this line to build.
    return QStringLiteral(TAMSEL_TESTDATA_DIR "/JSONTestSuite/test_parsing");
}

// Exceptions other than json::ParseError pass through to the caller. A successful parse returns
// "(accepted)", which no expected message equals, so a row that expects an error and gets none
// fails with that marker in the comparison output.
QString parse_error(const QByteArray& text)
{
    try {
        json::parse(text);
    } catch (const json::ParseError& e) {
        return e.message();
    }
    return u"(accepted)"_s;
}

}  // namespace

// QtTest runs each slot X that has an X_data companion once per row X_data adds, and X reads the
// row's columns with QFETCH.
class TestJson final : public QObject {
    Q_OBJECT

private slots:
    void corpus_data();
    void corpus();
    void parse_errors_data();
    void parse_errors();
    void nesting_limit();
    void duplicate_keys();
    void strings_decoded();
    void indented_golden();
    void round_trip_keeps_text();
    void line_and_canonical();
    void string_escapes();
    void object_api();
    void numbers();
};

// Rows are named after the file, so a failure names the corpus file. Files starting with "y_" must
// be accepted and files starting with "n_" refused; any other file takes its answer from
// implementation_defined.
void TestJson::corpus_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accept");
    const QDir dir(corpus_dir());
    // A skip inside a _data function skips the whole corpus test, not just one row.
    if (!dir.exists()) QSKIP("JSON conformance corpus not found");
    const QStringList names = dir.entryList({u"*.json"_s}, QDir::Files, QDir::Name);
    // Stops a directory that exists but holds few or no files from passing with nothing checked.
    QVERIFY(names.size() > 300);
    for (const QString& name : names) {
        bool accept = false;
        if (name.startsWith(u"y_")) {
            accept = true;
        } else if (name.startsWith(u"n_")) {
            accept = false;
        } else {
            // A new implementation-defined case needs a deliberate decision in the table above.
            QVERIFY2(implementation_defined().contains(name), qPrintable(u"undecided corpus file "_s + name));
            // Reached only after the QVERIFY2 above passed, because a failed QVERIFY2 returns from
            // this function. value() would answer false for an absent name.
            accept = implementation_defined().value(name);
        }
        QTest::newRow(qPrintable(name)) << dir.filePath(name) << accept;
    }
}

void TestJson::corpus()
{
    QFETCH(QString, path);
    QFETCH(bool, accept);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    json::Value v;
    // Starts true and is cleared only in the catch. Any exception other than json::ParseError
    // therefore escapes and fails the row instead of counting as a refusal.
    bool accepted = true;
    try {
        v = json::parse(text);
    } catch (const json::ParseError& e) {
        accepted = false;
        QVERIFY(e.line() >= 1 && e.column() >= 1);
        // Every message begins with the position prefix seen in parse_errors_data, for example
        // 第1行第6列, before the reason.
        QVERIFY(e.message().startsWith(u"第"_s));
    }
    QCOMPARE(accepted, accept);
    if (accepted) {
        // Every writer's output reads back as the same value.
        QCOMPARE(json::parse(json::write_indented(v)), v);
        QCOMPARE(json::parse(json::write_line(v)), v);
        // QString::fromUtf8 replaces invalid byte sequences, so this round trip returns the same
        // bytes only when write_line emitted valid UTF-8. Accepted corpus strings that hold lone
        // surrogates must therefore come out as escapes.
        QVERIFY(QString::fromUtf8(json::write_line(v)).toUtf8() == json::write_line(v));  // valid UTF-8
    }
}

// Columns count characters, not bytes. In ["中文" 1] the bracket, quote, two characters, quote and
// space fill columns 1 to 6, so the missing comma is reported at column 7; a byte count would give
// 11.
void TestJson::parse_errors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << u"第1行第1列：内容为空"_s;
    QTest::newRow("only spaces") << QByteArray(" \n ") << u"第2行第2列：内容为空"_s;
    QTest::newRow("missing colon") << QByteArray("{\"a\" 1}") << u"第1行第6列：缺少冒号"_s;
    QTest::newRow("missing comma") << QByteArray("{\n  \"a\": 1\n  \"b\": 2\n}") << u"第3行第3列：缺少逗号"_s;
    QTest::newRow("column counts characters") << QByteArray("[\"中文\" 1]") << u"第1行第7列：缺少逗号"_s;
    // A trailing comma is reported at the closing bracket or brace after it: column 4 in [1,] and
    // column 8 in {"a":1,}.
    QTest::newRow("trailing comma array") << QByteArray("[1,]") << u"第1行第4列：多余的逗号"_s;
    QTest::newRow("trailing comma object") << QByteArray("{\"a\":1,}") << u"第1行第8列：多余的逗号"_s;
    QTest::newRow("unquoted key") << QByteArray("{a:1}") << u"第1行第2列：键名必须是带引号的字符串"_s;
    // An unclosed string points at its opening quote. Unclosed arrays and objects point one past
    // the last character: column 3 for [1 and column 7 for {"a":1.
    QTest::newRow("unclosed string") << QByteArray("[\"abc") << u"第1行第2列：字符串缺少结束引号"_s;
    QTest::newRow("unclosed array") << QByteArray("[1") << u"第1行第3列：数组缺少右方括号"_s;
    QTest::newRow("unclosed object") << QByteArray("{\"a\":1") << u"第1行第7列：对象缺少右花括号"_s;
    QTest::newRow("leading zero") << QByteArray("[01]") << u"第1行第2列：数字格式无效"_s;
    QTest::newRow("bare minus") << QByteArray("-") << u"第1行第1列：数字格式无效"_s;
    QTest::newRow("trailing data") << QByteArray("{} x") << u"第1行第4列：值之后有多余的内容"_s;
    QTest::newRow("two values") << QByteArray("1 2") << u"第1行第3列：值之后有多余的内容"_s;
    QTest::newRow("bad literal") << QByteArray("[tru]") << u"第1行第2列：无效的字面量"_s;
    QTest::newRow("single quotes") << QByteArray("['a']") << u"第1行第2列：缺少值"_s;
    QTest::newRow("bad escape") << QByteArray("[\"a\\x\"]") << u"第1行第4列：无效的转义序列"_s;
    QTest::newRow("short unicode escape") << QByteArray("[\"\\u12\"]") << u"第1行第3列：无效的转义序列"_s;
    QTest::newRow("raw tab in string") << QByteArray("[\"a\tb\"]") << u"第1行第4列：字符串中不能有控制字符"_s;
    // UTF-8 errors point at the first byte of the bad sequence, and the bytes before it count as
    // one column each.
    QTest::newRow("invalid utf-8") << QByteArray("[\"a\xff\"]") << u"第1行第4列：无效的 UTF-8 编码"_s;
    QTest::newRow("encoded surrogate") << QByteArray("[\"\xed\xa0\x80\"]") << u"第1行第3列：无效的 UTF-8 编码"_s;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{}") << u"第1行第1列：开头不能有字节顺序标记（BOM）"_s;
    // The explicit length 3 keeps the NUL byte. The const char* constructor alone would stop
    // before it, leaving "{}", which parses.
    QTest::newRow("nul byte after value") << QByteArray("{}\0", 3) << u"第1行第3列：值之后有多余的内容"_s;
}

void TestJson::parse_errors()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QCOMPARE(parse_error(text), message);
}

void TestJson::nesting_limit()
{
    // 512 opening and 512 closing brackets are the deepest input accepted. The canonical writer
    // adds no spaces, so it returns the same bytes.
    const QByteArray ok = QByteArray(512, '[') + QByteArray(512, ']');
    QCOMPARE(json::write_canonical(json::parse(ok)), ok);
    QVERIFY(parse_error(QByteArray(513, '[') + QByteArray(513, ']')).endsWith(u"嵌套层数过多"_s));
    // Deep input fails cleanly instead of exhausting the stack.
    QVERIFY(parse_error(QByteArray(1'000'000, '[')).endsWith(u"嵌套层数过多"_s));
    // Each brace becomes {"a": so the objects nest through member values. 300,000 levels pass 512
    // long before the input ends.
    QVERIFY(parse_error(QByteArray(300'000, '{').replace("{", "{\"a\":")).endsWith(u"嵌套层数过多"_s));
}

void TestJson::duplicate_keys()
{
    // The last value wins, at the place of the first; also past the size where the parser switches to a hash.
    QByteArray text = "{\"a\": 1, \"b\": 2";
    // Adds k0 to k39; with a and b that makes 42 distinct keys.
    for (int i = 0; i < 40; ++i) text += ", \"k" + QByteArray::number(i) + "\": " + QByteArray::number(i);
    // Repeats a and k30 with new values; neither repeat adds a member.
    text += ", \"a\": 3, \"k30\": \"x\"}";
    const json::Value v = json::parse(text);
    const json::Object& o = v.object();
    QCOMPARE(o.size(), 42);
    QCOMPARE(o.begin()->first, u"a"_s);
    QCOMPARE(o.begin()->second, json::Value(3));
    QCOMPARE(o.value(u"k30"), json::Value(u"x"_s));
    // k30 keeps its first place: a is 0, b is 1, and k0 to k39 follow from 2, so k30 sits at 2 +
    // 30 = 32.
    QCOMPARE((o.begin() + 32)->first, u"k30"_s);
}

void TestJson::strings_decoded()
{
    const json::Value v = json::parse(R"(["\u4e2d\u6587", "\ud83d\ude00", "\/\b\f\n\r\t\"\\", "\udc00x", "é"])");
    const json::Array& a = v.array();
    QCOMPARE(a[0].to_string(), u"中文"_s);
    QCOMPARE(a[1].to_string(), u"\U0001F600"_s);
    QCOMPARE(a[2].to_string(), u"/\b\f\n\r\t\"\\"_s);
    QCOMPARE(a[3].to_string(), QString(QChar(0xDC00)) + u"x"_s);
    QCOMPARE(a[4].to_string(), u"é"_s);
}

// Members come out in insertion order, each level indents by two spaces, and a key is followed by
// ": ". Empty containers stay on one line, and no line end follows the final brace. Non-ASCII text
// is written as raw UTF-8, and backslashes are escaped.
void TestJson::indented_golden()
{
    json::Object inner;
    inner.insert(u"name"_s, json::Value(u"三项竞赛"_s));
    inner.insert(u"types"_s, json::Value(json::Array{json::Value(u"检查照片"_s), json::Value(u"评分表"_s)}));
    json::Object root;
    root.insert(u"archive_root"_s, json::Value(u"C:\\Users\\x\\照片档案"_s));
    root.insert(u"categories"_s, json::Value(json::Array{json::Value(inner)}));
    root.insert(u"empty_list"_s, json::Value(json::Array{}));
    root.insert(u"empty_map"_s, json::Value(json::Object{}));
    root.insert(u"auto_check_updates"_s, json::Value(true));
    root.insert(u"none"_s, json::Value(nullptr));
    root.insert(u"count"_s, json::Value(12));

    const QByteArray expected =
        "{\n"
        "  \"archive_root\": \"C:\\\\Users\\\\x\\\\\xe7\x85\xa7\xe7\x89\x87\xe6\xa1\xa3\xe6\xa1\x88\",\n"
        "  \"categories\": [\n"
        "    {\n"
        "      \"name\": \"\xe4\xb8\x89\xe9\xa1\xb9\xe7\xab\x9e\xe8\xb5\x9b\",\n"
        "      \"types\": [\n"
        "        \"\xe6\xa3\x80\xe6\x9f\xa5\xe7\x85\xa7\xe7\x89\x87\",\n"
        "        \"\xe8\xaf\x84\xe5\x88\x86\xe8\xa1\xa8\"\n"
        "      ]\n"
        "    }\n"
        "  ],\n"
        "  \"empty_list\": [],\n"
        "  \"empty_map\": {},\n"
        "  \"auto_check_updates\": true,\n"
        "  \"none\": null,\n"
        "  \"count\": 12\n"
        "}";
    QCOMPARE(json::write_indented(json::Value(root)), expected);
    QByteArray crlf = expected;
    crlf.replace("\n", "\r\n");
    QCOMPARE(json::write_indented(json::Value(root), "\r\n"), crlf);
    // Empty containers and scalars at the top level are written without any line end.
    QCOMPARE(json::write_indented(json::Value(json::Array{})), QByteArray("[]"));
    QCOMPARE(json::write_indented(json::Value(u"x"_s)), QByteArray("\"x\""));
}

void TestJson::round_trip_keeps_text()
{
    // Member order, number lexemes and Chinese text come back byte for byte.
    const QByteArray text =
        "{\n"
        "  \"z\": 1.0,\n"
        "  \"a\": 1e5,\n"
        "  \"m\": -0,\n"
        "  \"big\": 12345678901234567890,\n"
        "  \"exp\": 1E+2,\n"
        "  \"tiny\": -0.000e-7,\n"
        "  \"\xe4\xb8\xad\": \"\xe6\x96\x87\",\n"
        "  \"nested\": {\n"
        "    \"b\": [],\n"
        "    \"a\": [\n"
        "      false,\n"
        "      null\n"
        "    ]\n"
        "  }\n"
        "}";
    const json::Value v = json::parse(text);
    // The input already uses the indented layout, so equal bytes show that every number keeps its
    // lexeme exactly: 1.0, 1e5, -0, 1E+2, -0.000e-7 and the 20-digit integer.
    QCOMPARE(json::write_indented(v), text);
    // write_line uses the same ", " and ": " separators, all on one line.
    QCOMPARE(json::write_line(v),
             QByteArray("{\"z\": 1.0, \"a\": 1e5, \"m\": -0, \"big\": 12345678901234567890, \"exp\": 1E+2, "
                        "\"tiny\": -0.000e-7, \"\xe4\xb8\xad\": \"\xe6\x96\x87\", "
                        "\"nested\": {\"b\": [], \"a\": [false, null]}}"));
}

void TestJson::line_and_canonical()
{
    // In UTF-16, U+1F600 is stored as D83D DE00, and D83D is below FF61, so comparing QChars would
    // put it first. Canonical order compares whole code points instead.
    json::Object o;
    o.insert(u"b"_s, json::Value(1));
    o.insert(u"\U0001F600"_s, json::Value(2));
    o.insert(u"\uFF61"_s, json::Value(3));
    o.insert(u"a"_s, json::Value(json::Array{json::Value(1), json::Value(json::Object{})}));
    o.insert(u"B"_s, json::Value(u"中"_s));
    const json::Value v(o);
    // write_line keeps insertion order; write_canonical below sorts the keys and drops every
    // optional space.
    QCOMPARE(json::write_line(v),
             u"{\"b\": 1, \"\U0001F600\": 2, \"\uFF61\": 3, \"a\": [1, {}], \"B\": \"中\"}"_s.toUtf8());
    // Sorted by code point: U+FF61 before U+1F600, although UTF-16 order says otherwise.
    QCOMPARE(json::write_canonical(v), u"{\"B\":\"中\",\"a\":[1,{}],\"b\":1,\"\uFF61\":3,\"\U0001F600\":2}"_s.toUtf8());
}

void TestJson::string_escapes()
{
    QString s = u"\"\\/\b\f\n\r\t\u0001\u001f\u007f é中\U0001F600"_s;
    s.append(QChar(0xDFFF));  // lone surrogates have no UTF-8 form
    s.append(QChar(0xD800));
    s.append(u'x');
    // The string now holds a lone low surrogate at the start, a low surrogate followed by a high
    // one, and a high surrogate followed by x. None of these forms a pair.
    s.prepend(QChar(0xDC01));
    const QByteArray out = json::write_canonical(json::Value(s));
    QCOMPARE(out, QByteArray("\"\\udc01\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"
                             "\\udfff\\ud800x\""));
    // The escapes read back as the same lone surrogates.
    QCOMPARE(json::parse(out).to_string(), s);
}

void TestJson::object_api()
{
    // A narrow string literal would otherwise become a boolean.
    static_assert(!std::is_constructible_v<json::Value, const char*>);
    // A char16_t literal is accepted and becomes a string value.
    QCOMPARE(json::Value(u"字"), json::Value(u"字"_s));
    QCOMPARE(json::Value(qsizetype(3)), json::Value(3));

    json::Object o;
    QVERIFY(o.empty());
    // operator[] adds a missing key at the end and returns its value for assignment.
    o[u"x"_s] = json::Value(1);
    o.insert(u"y"_s, json::Value(2));
    o[u"z"_s];  // appends Null
    QCOMPARE(o.size(), 3);
    QVERIFY(o.value(u"z").is_null());
    QVERIFY(o.contains(u"z"));
    // value() answers Null for an absent key, so it cannot tell an absent key from a stored null.
    // find() can, by returning nullptr.
    QVERIFY(o.value(u"absent").is_null());
    QVERIFY(o.find(u"absent") == nullptr);

    o.insert(u"x"_s, json::Value(u"replaced"_s));  // keeps its place
    QCOMPARE(o.begin()->first, u"x"_s);
    QCOMPARE(o.begin()->second.to_string(), u"replaced"_s);
    *o.find(u"y") = json::Value(true);
    // find returned a pointer into the object, so writing through it changed the stored member.
    QVERIFY(o.value(u"y").to_bool());

    // remove reports whether the member was there: true the first time, false once it is gone.
    QVERIFY(o.remove(u"x"));
    QVERIFY(!o.remove(u"x"));
    QCOMPARE(o.size(), 2);
    // Removing x leaves y and z in their order, with y first.
    QCOMPARE(o.begin()->first, u"y"_s);

    // Equality looks at order: the same members in another order are another object.
    json::Object p;
    p.insert(u"z"_s, json::Value());
    p.insert(u"y"_s, json::Value(true));
    QVERIFY(!(o == p));
    // Removing z and inserting it again puts it at the end, giving y then z, the same order as o.
    p.remove(u"z");
    p.insert(u"z"_s, json::Value());
    QVERIFY(o == p);

    // Accessors of the wrong type answer neutrally.
    const json::Value text(u"true"_s);
    // The text "true" does not convert to a boolean, and to_int gives no value for it. A number
    // has no string, and a string has no number lexeme.
    QVERIFY(!text.to_bool());
    QVERIFY(!text.to_int().has_value());
    QCOMPARE(json::Value(5).to_string(), QString());
    QCOMPARE(json::Value(u"5"_s).number_lexeme(), QByteArray());
}

void TestJson::numbers()
{
    // Value(1) holds the lexeme "1". Numbers compare by lexeme here, so "1" and "1.0" differ
    // although their values are equal.
    QCOMPARE(json::Value(1) == json::Value::number("1"), true);
    QVERIFY(!(json::Value::number("1") == json::Value::number("1.0")));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly; the qint64 constructor
    // keeps every digit.
    QCOMPARE(json::Value(qint64(-9007199254740993)).number_lexeme(), QByteArray("-9007199254740993"));
    QCOMPARE(json::Value(2.5).number_lexeme(), QByteArray("2.5"));
    // A whole double keeps ".0" in its lexeme, 0.1 gets its short form, and large exponents are
    // written with a sign, as in 1e+300.
    QCOMPARE(json::Value(1.0).number_lexeme(), QByteArray("1.0"));
    QCOMPARE(json::Value(0.1).number_lexeme(), QByteArray("0.1"));
    QCOMPARE(json::Value(1e300).number_lexeme(), QByteArray("1e+300"));
    // Infinity and NaN have no JSON form and are refused at construction with ValueError.
    QVERIFY_THROWS_EXCEPTION(ValueError, json::Value(std::numeric_limits<double>::infinity()));
    QVERIFY_THROWS_EXCEPTION(ValueError, json::Value(std::nan("")));

    // number() accepts only a complete JSON number. It refuses empty text, leading zeros, a plus
    // sign, a bare dot, missing exponent digits, hex, trailing space and words.
    for (const char* bad : {"", "01", "+1", "1.", ".5", "1e", "0x1", "1 ", "NaN", "--1"})
        QVERIFY_THROWS_EXCEPTION(ValueError, json::Value::number(bad));

    // to_int answers for integers in qint64 range: 9223372036854775807 is the largest, one more
    // gives no value, and -0 gives 0.
    QCOMPARE(json::Value::number("9223372036854775807").to_int(), std::optional<qint64>(9223372036854775807LL));
    QCOMPARE(json::Value::number("-0").to_int(), std::optional<qint64>(0));
    QVERIFY(!json::Value::number("9223372036854775808").to_int());
    // Any fraction or exponent gives no value, even when the number is whole, as 1.0 and 1e2 are.
    QVERIFY(!json::Value::number("1.0").to_int());
    QVERIFY(!json::Value::number("1e2").to_int());
    QCOMPARE(json::Value::number("1e2").to_double(), 100.0);
    // to_double overflows to infinity and underflows to zero instead of refusing, and rounds the
    // 20-digit integer to the nearest double.
    QCOMPARE(json::Value::number("-1e999").to_double(), -std::numeric_limits<double>::infinity());
    QCOMPARE(json::Value::number("1e-999").to_double(), 0.0);
    QCOMPARE(json::Value::number("12345678901234567890").to_double(), 12345678901234567890.0);
}

// QTEST_APPLESS_MAIN builds a main() that runs the slots without creating any application object.
QTEST_APPLESS_MAIN(TestJson)
#include "test_json.moc"
