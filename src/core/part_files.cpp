/*
 * Builds and recognises the hidden temporary names of copies under way, and clears a folder of
 * such names left behind. The process id in each name lets sweep skip this process's own
 * temporaries. remove_unowned spares any file another live writer still holds open.
 */
#include "core/part_files.h"

#include "core/owned_file.h"

#include <QCoreApplication>
#include <QDir>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace tamsel::part_files {

namespace {

constexpr QStringView SUFFIX = u".part";
constexpr qsizetype ID_LENGTH = 32;

bool is_hex(QStringView text)
{
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    }
    return true;
}

bool is_digits(QStringView text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return false;
    }
    // Only non-empty runs of at most 20 digits pass, so "-.part" with nothing after the dash is
    // rejected.
    return !text.isEmpty() && text.size() <= 20;
}

QString own_process()
{
    return QString::number(QCoreApplication::applicationPid());
}

}  // namespace

QString temporary_name(const QString& id)
{
    return u'.' + id + u'-' + own_process() + SUFFIX;
}

bool is_temporary_name(QStringView name)
{
    // ".part" itself both starts with the dot and ends with the suffix: too short to hold anything between them.
    if (name.size() <= 1 + SUFFIX.size() || !name.startsWith(u'.') || !name.endsWith(SUFFIX)) return false;
    // Strips the leading dot and ".part", leaving "<id>-<pid>".
    const QStringView middle = name.sliced(1, name.size() - 1 - SUFFIX.size());
    // Example: ".0123456789abcdef0123456789abcdef-4711.part" has a middle of 37 characters, with
    // '-' at index 32 and 32 lower-case hex characters before it. Upper-case hex fails.
    return middle.size() > ID_LENGTH + 1 && middle[ID_LENGTH] == u'-' && is_hex(middle.first(ID_LENGTH)) &&
           is_digits(middle.sliced(ID_LENGTH + 1));
}

int sweep(const QString& folder)
{
    namespace fs = std::filesystem;
    const QString own = u'-' + own_process() + SUFFIX;
    int removed = 0;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder.toStdU16String()), ec);
    // The loop ends at the first error, including one from increment. A folder that cannot be
    // opened yields 0 and later entries are left alone.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const QString name = QString::fromStdU16String(it->path().filename().u16string());
        if (!is_temporary_name(name) || name.endsWith(own)) continue;
        // The native path is converted to '/' separators before it is handed to remove_unowned.
        if (remove_unowned(QDir::fromNativeSeparators(QString::fromStdU16String(it->path().u16string()))))
            ++removed;
    }
    return removed;
}

}  // namespace tamsel::part_files
