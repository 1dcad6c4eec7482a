// The program's place on the user's desktop: its icon, and an application entry that opens the
// program for "vornix:" links, registered for the user who runs it.
#pragma once

#include <QIcon>
#include <QString>

namespace desktop_integration {

inline constexpr char kDesktopId[] = "vornix.desktop";
inline constexpr char kSchemeMime[] = "x-scheme-handler/vornix";

// The program's icon (window, task bar, notifications).
QIcon programIcon();

// The user's data and configuration folders (XDG_DATA_HOME, XDG_CONFIG_HOME or their defaults).
struct UserFolders {
    QString dataHome;
    QString configHome;
    static UserFolders fromEnvironment();
};

// Writes the icon and the application entry (starting `executable`) into the user's data folder and
// makes the entry the handler of "vornix:" links in the user's mimeapps.list, unless the user has
// chosen another handler there. Files already as they should be are left untouched, and so is an
// entry the program did not write as it is (the user's own, or ours the user edited). Nothing is
// written through a link that leads out of the data folder. Answers an error text, or "" when all is
// in place.
QString registerForUser(const QString& executable, const UserFolders& folders);

// The text of a mimeapps.list with mime handled by desktopId under [Default Applications]: added
// (the section too when missing) when mime has no default yet; every other line kept as it is; a
// default the user chose for mime is kept.
QString withDefaultHandler(const QString& mimeapps, const QString& mime, const QString& desktopId);

// The application entry for executable, its last line marking it as the program's own.
QString desktopEntry(const QString& executable, const QString& iconPath);

}  // namespace desktop_integration
