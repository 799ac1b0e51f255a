#pragma once

// Copies under way in an archive folder: written under a hidden temporary name that the archive never lists,
// owned by their writer while it runs (OwnedFile), renamed to the final name only when whole. A writer
// killed mid-copy leaves only such a temporary, which the next import into that folder removes.

#include <QString>
#include <QStringView>

namespace tamsel::part_files {

// ".<id>-<process id>.part": the record id keeps it unique, the process id lets a clean-up leave the temporaries
// of its own process alone (on file systems whose locks are per process, threads could not tell them apart).
QString temporary_name(const QString& id);

// True for names of that form written by any process.
bool is_temporary_name(QStringView name);

// Removes the temporaries in `folder` that no running writer owns; the rest of the folder is not touched. Best
// effort: a folder or a file that cannot be read or removed is left as it is. Returns how many were removed.
int sweep(const QString& folder);

}  // namespace tamsel::part_files
