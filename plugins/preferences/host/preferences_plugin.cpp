#include "plugins/preferences/host/preferences_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/preferences/protocol.h"

#include <QLoggingCategory>
#include <QSettings>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace plugins::preferences {

namespace {

Q_LOGGING_CATEGORY(lcPreferences, "vornix.preferences")

// $XDG_CONFIG_HOME/vornix/vornix.conf. The keys live in their own group so that nothing else kept in
// the same file (by another part of the program) is ever listed or overwritten through this channel.
std::unique_ptr<QSettings> openStore() {
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, u"vornix"_s,
                                                u"vornix"_s);
    settings->beginGroup(u"preferences"_s);
    return settings;
}

// The settings file keeps only text, so each value carries its type in front: "bool:true",
// "int:42", "double:0.5", "string:dark". Integers and doubles stay apart across a restart.
std::optional<QString> encodeValue(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? u"bool:true"_s : u"bool:false"_s;
    case QMetaType::Int:
    case QMetaType::LongLong:
        return u"int:"_s + QString::number(value.toLongLong());
    case QMetaType::Double:
        return u"double:"_s + QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QString:
        return u"string:"_s + value.toString();
    default:
        return std::nullopt;
    }
}

QVariant decodeValue(const QVariant& stored) {
    const QString text = stored.toString();
    const qsizetype colon = text.indexOf(u':');
    const QStringView type = QStringView(text).left(colon);
    const QString rest = text.mid(colon + 1);
    bool ok = false;
    if (type == u"bool") {
        if (rest == u"true") return true;
        if (rest == u"false") return false;
    } else if (type == u"int") {
        const qint64 v = rest.toLongLong(&ok);
        if (ok) return QVariant::fromValue<qint64>(v);
    } else if (type == u"double") {
        const double v = rest.toDouble(&ok);
        if (ok) return v;
    } else if (type == u"string") {
        return rest;
    }
    // Written by hand or by something else: hand it over as the text it is.
    return text;
}

std::optional<QString> keyError(const QString& key) {
    if (key.isEmpty()) return u"The preference key is empty"_s;
    // QSettings reads both as group separators; a key must name one entry of our own group.
    if (key.contains(u'/') || key.contains(u'\\')) return u"The preference key must not contain / or \\"_s;
    return std::nullopt;
}

void handle(const engine::MethodCall& call, const engine::MethodResult& result) {
    const QVariantMap args = call.arguments.toMap();
    if (call.method == kGetAll) {
        auto store = openStore();
        QVariantMap all;
        for (const QString& key : store->childKeys()) all.insert(key, decodeValue(store->value(key)));
        result.success(all);
        return;
    }
    if (call.method != kGet && call.method != kSet && call.method != kRemove) {
        result.notImplemented();
        return;
    }
    const QVariant keyArg = args.value(kKeyArg);
    const QString key = keyArg.toString();
    if (keyArg.metaType().id() != QMetaType::QString) {
        result.error(kInvalidArgument, u"The preference key must be a string"_s);
        return;
    }
    if (auto error = keyError(key)) {
        result.error(kInvalidArgument, *error);
        return;
    }
    auto store = openStore();
    if (call.method == kGet) {
        result.success(store->contains(key) ? decodeValue(store->value(key)) : QVariant());
        return;
    }
    if (call.method == kSet) {
        const auto encoded = encodeValue(args.value(kValueArg));
        if (!encoded) {
            const QVariant value = args.value(kValueArg);
            const QString type = value.isValid() ? QString::fromLatin1(value.metaType().name()) : u"null"_s;
            result.error(kInvalidArgument, u"A preference value is a bool, an integer, a double or a string, not "_s + type);
            return;
        }
        store->setValue(key, *encoded);
    } else {
        store->remove(key);
    }
    store->sync();
    if (store->status() != QSettings::NoError) {
        qCWarning(lcPreferences).noquote() << "Preferences: could not write" << store->fileName();
        result.error(kStorageError, u"Could not write the preferences file "_s + store->fileName());
        return;
    }
    result.success();
}

}  // namespace

void PreferencesPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel)).setMethodCallHandler(handle);
}

}  // namespace plugins::preferences
