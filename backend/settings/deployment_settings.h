// The deployment settings: which backend runs, the Firebase project options and the API keys.
// They live in settings.json in the XDG config folder, never in the binary. The keys are secrets:
// nothing here logs, returns or prints them; use `publicOptions()` for what may be shown.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace backend {

struct FirebaseOptions {
    QString apiKey;  // secret
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString databaseURL;
    QString storageBucket;
    QString appleClientId;
    QString bundleId;
};

struct DeploymentSettings {
    static constexpr const char* kFileName = "settings.json";
    static constexpr const char* kEmbedded = "embedded";
    static constexpr const char* kFirebase = "firebase";

    QString backend = QString::fromLatin1(kEmbedded);
    FirebaseOptions firebase;
    QString geminiApiKey;  // secret
    QString geminiEndpoint;
    QString chatModel;
    QString imageModel;  // answers picture requests (text and picture out)
    QString suggestionsModel;
    QString liveVoiceApiKey;  // secret
    QString notebookHost;
    // Where people reach the makers of this installation (none is a secret; empty: not set).
    QString supportEmail;
    QString webSite;  // the product's site, with /privacy and /terms
    QString makerSite;
    QString communityLink;
    // Words and phrases whose appearance in a question holds its answer back until the operator has
    // reviewed it (empty: only the model's own safety verdict holds an answer).
    QStringList reviewTerms;

    // Defaults for a fresh machine: the embedded backend, no keys.
    static DeploymentSettings defaults();
    // Reads the file. Absent: the defaults. Unreadable, malformed or with an unknown backend: throws
    // ServiceError("invalid-argument") whose message names the problem but never the file's values.
    // A file that others may read is narrowed to owner-only first.
    static DeploymentSettings load(const QString& path);
    // Writes the defaults as an owner-only template, unless a file is there (never over one written
    // meanwhile). True when the file is there afterwards, this template or another.
    static bool writeTemplate(const QString& path);

    bool hasGeminiKey() const { return !geminiApiKey.isEmpty(); }
    // The options without any secret: what the set-up bridge may hand to the application.
    QVariantMap publicOptions() const;
    QByteArray toJson() const;
};

}  // namespace backend
