#pragma once

// The program's persistent settings: one ordered JSON object in settings.json inside the settings home.
// There are no getters: callers change `data` in place and call save().

#include "core/competition_groups.h"
#include "core/json.h"

#include <QString>

namespace tamsel {

// The archive's work categories with their material types, written at the first start.
extern const NamedLists DEFAULT_CATEGORIES;

class Settings final {
public:
    // Creates `home` with its parents, then loads settings.json (completing and migrating it, and writing it
    // back only when something changed) or, when there is none, writes the first-start settings.
    // Throws FileError for file failures and ValueError "配置文件格式无效：…" for a malformed file, which is then
    // left as it is. A change made but not confirmed on disk stops nothing: see `unconfirmed`.
    explicit Settings(const QString& home);

    // Writes `data` whole through the sibling settings.tmp (flushed and synced) renamed over settings.json.
    // On failure the previous file stays whole and `data` keeps its changes; NotDurableError when the new file is in
    // place but not confirmed on disk.
    void save();

    QString home;  // as given
    QString path;  // home joined with "settings.json"
    json::Object data;
    // The not-lasting text when the construction made a change it could not confirm on disk (the settings home, the
    // file written): the settings are loaded all the same. Empty otherwise.
    QString unconfirmed;

private:
    bool complete_loaded();
};

}  // namespace tamsel
