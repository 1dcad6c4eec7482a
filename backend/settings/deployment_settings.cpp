/*
 * Loads, validates and serialises the deployment settings kept as a JSON file. `load` starts from
 * `defaults()` and overlays each key found, section by section, through the helpers `text`,
 * `texts` and `section`. These treat a missing or null entry as "keep the default" and throw
 * `ServiceError("invalid-argument")` on a wrong type, naming the key but never its value. `toJson`
 * writes every field back in the layout `load` reads, and `writeTemplate` uses it to create the
 * file from the defaults. `publicOptions` is the secret-free subset handed out.
 */
#include "backend/settings/deployment_settings.h"

#include "backend/common/private_file.h"
#include "backend/common/service_error.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSettings, "vornix.settings")

namespace backend {
namespace {
// A string at `o[key]`; absent or null keeps `fallback`, so an empty string in the file is taken
// as set, not as missing. `where` names the section in the error, e.g. "firebase.apiKey".
QString text(const QJsonObject& o, const char* key, const QString& fallback, const QString& where) {
    const QJsonValue v = o.value(QLatin1StringView(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    if (!v.isString())
        throw ServiceError(u"invalid-argument"_s,
                           u"Deployment settings: \"%1.%2\" must be a text"_s.arg(where, QLatin1StringView(key)));
    return v.toString();
}
// A list of strings with each entry trimmed and blank entries dropped: [" a ", ""] gives ["a"],
// while [" a ", 3] throws because one entry is not a string. Absent or null gives an empty list.
QStringList texts(const QJsonObject& o, const char* key, const QString& where) {
    const QJsonValue v = o.value(QLatin1StringView(key));
    if (v.isUndefined() || v.isNull()) return {};
    const auto invalid = [&] {
        return ServiceError(u"invalid-argument"_s,
                            u"Deployment settings: \"%1.%2\" must be a list of texts"_s.arg(where, QLatin1StringView(key)));
    };
    if (!v.isArray()) throw invalid();
    QStringList out;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isString()) throw invalid();
        if (!e.toString().trimmed().isEmpty()) out.append(e.toString().trimmed());
    }
    return out;
}
// A missing or null section comes back as an empty object, so every `text` read from it falls back
// to its default.
QJsonObject section(const QJsonObject& root, const char* key) {
    const QJsonValue v = root.value(QLatin1StringView(key));
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isObject())
        throw ServiceError(u"invalid-argument"_s,
                           u"Deployment settings: \"%1\" must be an object"_s.arg(QLatin1StringView(key)));
    return v.toObject();
}
}  // namespace

// `apiKey`, `appleClientId`, the other keys, the notebook host, the links and the review terms
// stay empty, so `hasGeminiKey()` is false on a fresh machine.
DeploymentSettings DeploymentSettings::defaults() {
    DeploymentSettings s;
    s.firebase.projectId = u"vornix-local"_s;
    s.firebase.appId = u"1:000000000000:desktop:vornix"_s;
    s.firebase.messagingSenderId = u"000000000000"_s;
    s.firebase.storageBucket = u"vornix-local.appspot.com"_s;
    s.firebase.databaseURL = u"embedded://vornix-local"_s;
    s.firebase.bundleId = u"app.vornix.desktop"_s;
    s.geminiEndpoint = u"https://generativelanguage.googleapis.com"_s;
    s.chatModel = u"gemini-2.5-flash"_s;
    s.imageModel = u"gemini-2.5-flash-image"_s;
    s.suggestionsModel = u"gemini-3.1-flash-lite"_s;
    return s;
}

DeploymentSettings DeploymentSettings::load(const QString& path) {
    // Every field starts at its default, so a file that sets only some keys leaves the rest as in
    // `defaults()`.
    DeploymentSettings s = defaults();
    QFile file(path);
    if (!file.exists()) return s;
    // Narrowing runs before the read and a failure only warns: the settings still load from a file
    // that stays readable by others.
    if (!restrictToOwner(path))
        qCWarning(lcSettings) << "Settings: could not narrow the settings file to owner-only";
    if (!file.open(QIODevice::ReadOnly))
        throw ServiceError(u"invalid-argument"_s, u"Deployment settings: the file cannot be read"_s);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
    // The message gives only the parse offset, never the file's text.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw ServiceError(u"invalid-argument"_s,
                           u"Deployment settings: not a JSON object (at offset %1)"_s.arg(err.offset));
    const QJsonObject root = doc.object();
    s.backend = text(root, "backend", s.backend, u"settings"_s);
    // Checked right after reading, before any section is parsed, so an unknown backend fails even
    // when the rest is valid.
    if (s.backend != QLatin1StringView(kEmbedded) && s.backend != QLatin1StringView(kFirebase))
        throw ServiceError(u"invalid-argument"_s,
                           u"Deployment settings: \"backend\" must be \"embedded\" or \"firebase\""_s);
    const QJsonObject fb = section(root, "firebase");
    const QString f = u"firebase"_s;
    s.firebase.apiKey = text(fb, "apiKey", s.firebase.apiKey, f);
    s.firebase.appId = text(fb, "appId", s.firebase.appId, f);
    s.firebase.messagingSenderId = text(fb, "messagingSenderId", s.firebase.messagingSenderId, f);
    s.firebase.projectId = text(fb, "projectId", s.firebase.projectId, f);
    s.firebase.databaseURL = text(fb, "databaseURL", s.firebase.databaseURL, f);
    s.firebase.storageBucket = text(fb, "storageBucket", s.firebase.storageBucket, f);
    s.firebase.appleClientId = text(fb, "appleClientId", s.firebase.appleClientId, f);
    s.firebase.bundleId = text(fb, "bundleId", s.firebase.bundleId, f);
    const QJsonObject gm = section(root, "gemini");
    const QString g = u"gemini"_s;
    s.geminiApiKey = text(gm, "apiKey", s.geminiApiKey, g);
    s.geminiEndpoint = text(gm, "endpoint", s.geminiEndpoint, g);
    s.chatModel = text(gm, "chatModel", s.chatModel, g);
    s.imageModel = text(gm, "imageModel", s.imageModel, g);
    s.suggestionsModel = text(gm, "suggestionsModel", s.suggestionsModel, g);
    // Single-key sections are read inline; a "liveVoice" or "notebook" that is not an object still
    // throws through `section`.
    s.liveVoiceApiKey = text(section(root, "liveVoice"), "apiKey", s.liveVoiceApiKey, u"liveVoice"_s);
    s.notebookHost = text(section(root, "notebook"), "host", s.notebookHost, u"notebook"_s);
    const QJsonObject links = section(root, "links");
    const QString l = u"links"_s;
    s.supportEmail = text(links, "supportEmail", s.supportEmail, l);
    s.webSite = text(links, "webSite", s.webSite, l);
    s.makerSite = text(links, "makerSite", s.makerSite, l);
    s.communityLink = text(links, "communityLink", s.communityLink, l);
    // Review terms have no default to fall back on: absent means an empty list.
    s.reviewTerms = texts(section(root, "review"), "terms", u"review"_s);
    return s;
}

bool DeploymentSettings::writeTemplate(const QString& path) {
    // The second `exists` covers a file that another process created between the first check and
    // `createPrivate` failing; that file is kept and counts as success.
    if (QFile::exists(path) || createPrivate(path, defaults().toJson()) || QFile::exists(path)) return true;
    qCWarning(lcSettings) << "Settings: could not write the settings template";
    return false;
}

// Leaves out the three API keys, the Apple client id, the endpoint, the model names and the review
// terms; the bundle id goes out under the name "iosBundleId".
QVariantMap DeploymentSettings::publicOptions() const {
    return {{u"appId"_s, firebase.appId},
            {u"messagingSenderId"_s, firebase.messagingSenderId},
            {u"projectId"_s, firebase.projectId},
            {u"databaseURL"_s, firebase.databaseURL},
            {u"storageBucket"_s, firebase.storageBucket},
            {u"iosBundleId"_s, firebase.bundleId},
            {u"backend"_s, backend},
            {u"notebookHost"_s, notebookHost},
            {u"supportEmail"_s, supportEmail},
            {u"webSite"_s, webSite},
            {u"makerSite"_s, makerSite},
            {u"communityLink"_s, communityLink}};
}

// Writes every field, secrets included, under the same keys `load` reads, so the output loads back
// to the same settings.
QByteArray DeploymentSettings::toJson() const {
    QJsonObject fb{{u"apiKey"_s, firebase.apiKey},
                   {u"appId"_s, firebase.appId},
                   {u"messagingSenderId"_s, firebase.messagingSenderId},
                   {u"projectId"_s, firebase.projectId},
                   {u"databaseURL"_s, firebase.databaseURL},
                   {u"storageBucket"_s, firebase.storageBucket},
                   {u"appleClientId"_s, firebase.appleClientId},
                   {u"bundleId"_s, firebase.bundleId}};
    QJsonObject gm{{u"apiKey"_s, geminiApiKey},
                   {u"endpoint"_s, geminiEndpoint},
                   {u"chatModel"_s, chatModel},
                   {u"imageModel"_s, imageModel},
                   {u"suggestionsModel"_s, suggestionsModel}};
    QJsonObject root{{u"backend"_s, backend},
                     {u"firebase"_s, fb},
                     {u"gemini"_s, gm},
                     {u"liveVoice"_s, QJsonObject{{u"apiKey"_s, liveVoiceApiKey}}},
                     {u"notebook"_s, QJsonObject{{u"host"_s, notebookHost}}},
                     {u"links"_s, QJsonObject{{u"supportEmail"_s, supportEmail},
                                              {u"webSite"_s, webSite},
                                              {u"makerSite"_s, makerSite},
                                              {u"communityLink"_s, communityLink}}},
                     {u"review"_s, QJsonObject{{u"terms"_s, QJsonArray::fromStringList(reviewTerms)}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

}  // namespace backend
