#include "plugins/preferences/host/preferences_plugin.h"

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "plugins/preferences/protocol.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QSettings>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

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

// Writing the file means flushing it to disk, which can take from a few to hundreds of milliseconds
// on a busy disk: the UI thread must not wait for it. The values are kept here, read from the file
// once; a change is taken at once (so a read right after it sees it) and written by one worker
// thread, in the order the changes came; the call is answered when the file holds it.
class Store : public std::enable_shared_from_this<Store> {
public:
    explicit Store(QObject* context) : _context(context) {}

    const QVariantMap& values() {
        if (!_loaded) {
            auto store = openStore();
            _file = store->fileName();
            _values.clear();
            for (const QString& key : store->childKeys()) _values.insert(key, decodeValue(store->value(key)));
            _loaded = true;
        }
        return _values;
    }

    // value: the encoded text to store, or none to remove the key.
    void change(const QString& key, std::optional<QString> encoded, const QVariant& decoded,
                const engine::MethodResult& result) {
        values();
        if (encoded)
            _values.insert(key, decoded);
        else
            _values.remove(key);
        const QString file = _file;
        QFuture<bool> written = QtConcurrent::run(writer(), [file, key, encoded] {
            QSettings store(file, QSettings::IniFormat);
            store.beginGroup(u"preferences"_s);
            if (encoded)
                store.setValue(key, *encoded);
            else
                store.remove(key);
            store.sync();
            return store.status() == QSettings::NoError;
        });
        written.then(_context, [self = shared_from_this(), file, result](bool ok) {
            if (ok) {
                result.success();
                return;
            }
            qCWarning(lcPreferences).noquote() << "Preferences: could not write" << file;
            self->_loaded = false;  // what the file holds is what counts now
            result.error(kStorageError, u"Could not write the preferences file "_s + file);
        });
    }

private:
    static QThreadPool* writer() {
        static QThreadPool* pool = [] {
            auto* p = new QThreadPool;
            p->setMaxThreadCount(1);  // one at a time, in order
            return p;
        }();
        return pool;
    }

    QObject* _context;
    bool _loaded = false;
    QString _file;
    QVariantMap _values;
};

void handle(Store& store, const engine::MethodCall& call, const engine::MethodResult& result) {
    const QVariantMap args = call.arguments.toMap();
    if (call.method == kGetAll) {
        result.success(store.values());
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
    if (call.method == kGet) {
        result.success(store.values().value(key));
        return;
    }
    if (call.method == kRemove) {
        store.change(key, std::nullopt, {}, result);
        return;
    }
    const QVariant value = args.value(kValueArg);
    const auto encoded = encodeValue(value);
    if (!encoded) {
        const QString type = value.isValid() ? QString::fromLatin1(value.metaType().name()) : u"null"_s;
        result.error(kInvalidArgument, u"A preference value is a bool, an integer, a double or a string, not "_s + type);
        return;
    }
    // Kept as it reads back from the file, so the answer to a read does not depend on whether the
    // write is done.
    store.change(key, encoded, decodeValue(*encoded), result);
}

}  // namespace

void PreferencesPlugin::registerWithRegistrar(engine::PluginRegistrar* registrar) {
    // The store goes with the registrar; an answer due after that is dropped.
    auto store = std::make_shared<Store>(registrar);
    engine::MethodChannel(registrar->messenger(), QString::fromLatin1(kChannel))
        .setMethodCallHandler([store](const engine::MethodCall& call, const engine::MethodResult& result) {
            handle(*store, call, result);
        });
}

}  // namespace plugins::preferences
