#include "core/settings.h"

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "core/update_config.h"
#include "platform/platform.h"

#include <QDir>

namespace tamsel {

using namespace Qt::StringLiterals;

const NamedLists DEFAULT_CATEGORIES{
    {u"三项竞赛"_s, {u"三项竞赛记录表"_s, u"检查照片"_s, u"评分表"_s}},
    {u"班主任夜自修早读驻班签到表"_s, {u"早读"_s, u"夜自修"_s}},
};

namespace {

const QString OLD_CATEGORY = u"寝室三项竞赛"_s;
const QString NEW_CATEGORY = u"三项竞赛"_s;
const QString OLD_TYPE = u"寝室三项竞赛记录表"_s;
const QString NEW_TYPE = u"三项竞赛记录表"_s;

[[noreturn]] void malformed(const QString& what)
{
    throw ValueError(u"配置文件格式无效："_s + what);
}

QString join(const QString& folder, const QString& name)
{
    if (folder.endsWith(u'/') || folder.endsWith(QDir::separator())) return folder + name;
    return folder + u'/' + name;
}

// settings.tmp beside settings.json.
QString temporary_for(const QString& path)
{
    QString temp = path;
    if (temp.endsWith(u".json")) temp.chop(5);
    return temp + u".tmp";
}

// A save killed before its rename leaves the temporary; one instance writes here, so anything there is stale. It is
// removed without being opened or followed (a folder stays), and failing to remove it is no reason to refuse the
// settings.
void remove_stale_temporary(const QString& temp)
{
    platform::remove_entry(temp);
}

json::Array categories_json()
{
    json::Array list;
    for (const auto& [name, types] : DEFAULT_CATEGORIES) {
        json::Object entry;
        entry.insert(u"name"_s, name);
        json::Array type_list;
        for (const QString& type : types) type_list.emplace_back(type);
        entry.insert(u"types"_s, std::move(type_list));
        list.emplace_back(std::move(entry));
    }
    return list;
}

// An empty text or an empty object stands for an empty category list.
bool empty_categories(const json::Value& v)
{
    return (v.is_string() && v.to_string().isEmpty()) || (v.is_object() && v.object().empty());
}

// Renames the old competition category in place; true when any entry was migrated.
bool migrate_categories(json::Object& data)
{
    json::Value* categories = data.find(u"categories");
    if (!categories || empty_categories(*categories)) return false;
    if (!categories->is_array()) malformed(u"categories 不是列表"_s);
    bool migrated = false;
    qsizetype position = 0;
    for (json::Value& entry : categories->array()) {
        ++position;
        if (!entry.is_object()) malformed(u"categories 的第 "_s + format_int(position) + u" 项不是对象"_s);
        json::Object& category = entry.object();
        const json::Value* name = category.find(u"name");
        if (!name || !name->is_string() || name->to_string() != OLD_CATEGORY) continue;
        json::Array types;
        if (const json::Value* old_types = category.find(u"types")) {
            if (!old_types->is_array())
                malformed(u"categories 的第 "_s + format_int(position) + u" 项的 types 不是列表"_s);
            for (const json::Value& type : old_types->array()) {
                if (type.is_string() && type.to_string() == OLD_TYPE)
                    types.emplace_back(NEW_TYPE);
                else
                    types.push_back(type);
            }
        }
        category.insert(u"name"_s, NEW_CATEGORY);
        category.insert(u"types"_s, std::move(types));
        migrated = true;
    }
    return migrated;
}

}  // namespace

Settings::Settings(const QString& home_folder) : home(home_folder)
{
    files::tolerate_unconfirmed(unconfirmed, [this] { files::make_dirs(home, files::Unsynced::Keep); });
    path = join(home, u"settings.json"_s);
    remove_stale_temporary(temporary_for(path));
    if (files::status(path) != files::Kind::Missing) {
        json::Value loaded;
        try {
            loaded = json::parse(files::read_all(path));
        } catch (const json::ParseError& e) {
            malformed(e.message());
        }
        if (!loaded.is_object()) malformed(u"内容不是 JSON 对象"_s);
        data = std::move(loaded.object());
        if (complete_loaded()) files::tolerate_unconfirmed(unconfirmed, [this] { save(); });
        return;
    }
    data.insert(u"archive_root"_s, QDir::toNativeSeparators(join(home, u"照片档案"_s)));
    data.insert(u"categories"_s, categories_json());
    data.insert(u"theme"_s, u"light"_s);
    data.insert(u"work_root"_s, QString());
    data.insert(u"update_manifest_url"_s, DEFAULT_MANIFEST_URL.toString());
    data.insert(u"auto_check_updates"_s, true);
    ensure_competition_config(data);
    files::tolerate_unconfirmed(unconfirmed, [this] { save(); });
}

// Adds what a file of an older or hand-written form lacks; true when the file must be written back.
bool Settings::complete_loaded()
{
    bool changed = false;
    const auto add_missing = [&](const QString& key, json::Value value) {
        if (!data.contains(key)) {
            data.insert(key, std::move(value));
            changed = true;
        }
    };
    add_missing(u"work_root"_s, QString());
    add_missing(u"update_manifest_url"_s, DEFAULT_MANIFEST_URL.toString());
    add_missing(u"auto_check_updates"_s, true);
    if (migrate_categories(data)) changed = true;
    if (ensure_competition_config(data)) changed = true;
    return changed;
}

void Settings::save()
{
    // write_atomic removes whatever stands at the temporary's name and makes the file afresh.
    files::write_atomic(path, json::write_indented(json::Value(data), platform::line_end()), temporary_for(path));
}

}  // namespace tamsel
