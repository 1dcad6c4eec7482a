#include "host/desktop_integration.h"

#include "host/svg_icon.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The host's resources live in a static library: they are brought in by name.
static void initHostResources() { Q_INIT_RESOURCE(host); }

namespace desktop_integration {
namespace {

QString envFolder(const char* name, const QString& fallbackUnderHome) {
    const QString value = qEnvironmentVariable(name);
    // The base directory specification ignores relative paths.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return value;
    return QDir::homePath() + u'/' + fallbackUnderHome;
}

// A value of the entry format's string type: backslashes and the characters that would end or bend
// the line escaped (a line break in a path would otherwise start a line of its own).
QString stringValue(const QString& text) {
    QString value;
    for (const QChar c : text) {
        if (c == u'\\') value += u"\\\\"_s;
        else if (c == u'\n') value += u"\\n"_s;
        else if (c == u'\t') value += u"\\t"_s;
        else if (c == u'\r') value += u"\\r"_s;
        else value += c;
    }
    return value;
}

// The executable as one argument of an Exec line: quoted, with the characters the quoting reserves
// escaped, "%" doubled (field codes), then escaped once more as a string value.
QString execArgument(const QString& path) {
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        if (c == u'%') quoted += u'%';
        quoted += c;
    }
    return stringValue(u'"' + quoted + u'"');
}

// The last line of an entry this program wrote: a digest of everything above it. An entry whose lines
// still match it is the program's own, to be kept up to date; any other (the user's own, or ours
// edited by the user) is left as it is.
constexpr char kOwnEntryKey[] = "X-Vornix-Entry=";

QByteArray entryDigest(const QByteArray& body) {
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(32);
}

bool isOwnEntry(const QByteArray& content) {
    const QByteArray key(kOwnEntryKey);
    const qsizetype at = content.lastIndexOf(QByteArray('\n' + key));
    if (at < 0) return false;
    const QByteArray body = content.left(at + 1);
    return content.mid(at + 1) == QByteArray(key + entryDigest(body) + '\n');
}

// `path` as a place of the program's own under `base`: its folder (made when missing) lies inside
// base also where links lead, and the file itself is not a link. An error text otherwise: nothing is
// written through a link that leaves the user's data folder.
QString ownPlaceUnder(const QString& base, const QString& path) {
    if (!QDir().mkpath(base)) return u"cannot create "_s + base;
    const QString root = QFileInfo(base).canonicalFilePath();
    const auto inside = [&](const QString& folder) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        return !root.isEmpty() && (real == root || real.startsWith(root + u'/'));
    };
    QString folder = QFileInfo(path).absolutePath();
    QString existing = folder;
    while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing)
        existing = QFileInfo(existing).absolutePath();
    if (!inside(existing)) return existing + u" leads out of "_s + base + u"; nothing is written through it"_s;
    if (!QDir().mkpath(folder)) return u"cannot create the folder of "_s + path;
    if (!inside(folder)) return folder + u" leads out of "_s + base + u"; nothing is written through it"_s;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return path + u" is a link; nothing is written through it"_s;
    return {};
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes content unless the file already holds it; answers an error text or "".
QString writeIfChanged(const QString& path, const QByteArray& content) {
    if (QFileInfo::exists(path) && readAll(path) == content) return {};
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return u"cannot create the folder of "_s + path;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.commit())
        return u"cannot write "_s + path + u": "_s + f.errorString();
    return {};
}

bool isSectionHeader(const QString& line) { return line.trimmed().startsWith(u'['); }

}  // namespace

QIcon programIcon() {
    initHostResources();
    // Drawn ahead, when the program is built, at the sizes the window manager is given
    // (host/CMakeLists.txt); drawn from the SVG at any other.
    QMap<int, QString> drawnAhead;
    for (int side : {VORNIX_PROGRAM_ICON_SIZES}) drawnAhead.insert(side, u":/host/icon/vornix-%1.argb32"_s.arg(side));
    return svg_icon::deferred(u":/host/vornix.svg"_s, drawnAhead);
}

UserFolders UserFolders::fromEnvironment() {
    return {envFolder("XDG_DATA_HOME", u".local/share"_s), envFolder("XDG_CONFIG_HOME", u".config"_s)};
}

QString desktopEntry(const QString& executable, const QString& iconPath) {
    const QString body = u"[Desktop Entry]\n"
                         u"Type=Application\n"
                         u"Name=Vornix\n"
                         u"Comment=Chat with the Vornix assistant\n"
                         u"Exec="_s + execArgument(executable) + u" %u\n"_s +
                         u"Icon="_s + stringValue(iconPath) + u"\n"_s +
                         u"Terminal=false\n"
                         u"Categories=Network;Chat;\n"
                         u"MimeType=x-scheme-handler/vornix;\n"
                         u"StartupWMClass=vornix\n"_s;
    return body + QLatin1StringView(kOwnEntryKey) + QString::fromLatin1(entryDigest(body.toUtf8())) + u'\n';
}

QString withDefaultHandler(const QString& mimeapps, const QString& mime, const QString& desktopId) {
    QStringList lines = mimeapps.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const QString section = u"[Default Applications]"_s;
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == section) start = i;
    if (start < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
        lines << section << mime + u'=' + desktopId + u';';
        return lines.join(u'\n') + u'\n';
    }
    qsizetype end = start + 1;
    while (end < lines.size() && !isSectionHeader(lines[end])) ++end;
    for (qsizetype i = start + 1; i < end; ++i) {
        const QString line = lines[i].trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed() != mime) continue;
        const QString value = line.mid(eq + 1).trimmed();
        if (!value.isEmpty()) return mimeapps;  // the user's own choice stands
        lines[i] = mime + u'=' + desktopId + u';';
        return lines.join(u'\n') + u'\n';
    }
    // After the last entry of the section (before the blank lines that end it).
    qsizetype at = end;
    while (at > start + 1 && lines[at - 1].trimmed().isEmpty()) --at;
    lines.insert(at, mime + u'=' + desktopId + u';');
    return lines.join(u'\n') + u'\n';
}

QString registerForUser(const QString& executable, const UserFolders& folders) {
    initHostResources();
    const QString iconPath = folders.dataHome + u"/icons/hicolor/scalable/apps/vornix.svg"_s;
    QString error = ownPlaceUnder(folders.dataHome, iconPath);
    if (error.isEmpty()) error = writeIfChanged(iconPath, readAll(u":/host/vornix.svg"_s));
    if (!error.isEmpty()) return error;
    const QString applications = folders.dataHome + u"/applications"_s;
    const QString entryPath = applications + u'/' + QString::fromLatin1(kDesktopId);
    error = ownPlaceUnder(folders.dataHome, entryPath);
    if (!error.isEmpty()) return error;
    const bool entryExisted = QFileInfo::exists(entryPath);
    const QByteArray entry = desktopEntry(QFileInfo(executable).absoluteFilePath(), iconPath).toUtf8();
    const QByteArray existing = readAll(entryPath);
    // An entry of the user's own (or ours as the user changed it) stays as it is.
    const bool entryChanged = existing != entry && (!entryExisted || isOwnEntry(existing));
    if (entryChanged) error = writeIfChanged(entryPath, entry);
    if (!error.isEmpty()) return error;

    const QString mimeappsPath = folders.configHome + u"/mimeapps.list"_s;
    const QString before = QString::fromUtf8(readAll(mimeappsPath));
    const QString after = withDefaultHandler(before, QString::fromLatin1(kSchemeMime), QString::fromLatin1(kDesktopId));
    if (after != before) {
        error = writeIfChanged(mimeappsPath, after.toUtf8());
        if (!error.isEmpty()) return error;
    }
    // Desktops that read the cache of handlers learn of the new entry; nobody waits for it.
    if (!entryExisted || entryChanged) {
        const QString update = QStandardPaths::findExecutable(u"update-desktop-database"_s);
        if (!update.isEmpty()) QProcess::startDetached(update, {applications});
    }
    return {};
}

}  // namespace desktop_integration
