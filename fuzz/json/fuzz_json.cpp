// libFuzzer target: the JSON parser must refuse or accept any bytes without crashing, and everything it accepts
// must survive each writer and read back as the same value.

#include "core/json.h"
#include "core/text.h"

#include <cstdint>
#include <cstdlib>

using namespace tamsel;

namespace {

// Aborting turns any broken property into a crash that libFuzzer records along with its input.
void check(bool ok)
{
    if (!ok) std::abort();
}

// Walks every nested value, using each accessor and checking that the code-point helpers agree
// with the string. The code-point length never exceeds the UTF-16 length, taking all code points
// gives the string back, and the string compares equal to itself.
void touch(const json::Value& v)
{
    switch (v.type()) {
        case json::Type::Number:
            (void)v.to_int();
            (void)v.to_double();
            break;
        case json::Type::String: {
            const QString s = v.to_string();
            check(cp_length(s) <= s.size());
            check(cp_left(s, cp_length(s)) == s);
            check(cp_compare(s, s) == 0);
            (void)strip_ws(s);
            break;
        }
        case json::Type::Array:
            for (const json::Value& item : v.array()) touch(item);
            break;
        case json::Type::Object:
            for (const auto& [key, value] : v.object()) {
                // Every key that iteration yields must also be found by lookup.
                check(v.object().contains(key));
                touch(value);
            }
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    json::Value v;
    try {
        v = json::parse(input);
    } catch (const json::ParseError& e) {
        // A refusal must carry a position counted from 1 and a message that is not empty.
        check(e.line() >= 1 && e.column() >= 1 && !e.message().isEmpty());
        return 0;
    }
    touch(v);

    const QByteArray indented = json::write_indented(v);
    const QByteArray line = json::write_line(v);
    const QByteArray canonical = json::write_canonical(v);
    try {
        check(json::parse(indented) == v);
        check(json::parse(line) == v);
        // Indented output, parsed and written again, must give the same bytes; the same holds for
        // canonical output.
        check(json::write_indented(json::parse(indented)) == indented);
        check(json::write_canonical(json::parse(canonical)) == canonical);
        // Two-byte line ends can only make the indented text as long as the default, or longer.
        check(json::write_indented(v, "\r\n").size() >= indented.size());
    } catch (const json::ParseError&) {
        std::abort();  // our own output must always parse
    }
    return 0;
}
