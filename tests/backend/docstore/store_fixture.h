/*
 * Test base for the document store. SetUp opens a new store file in a temporary folder for each
 * test. The put, read and exists helpers always pass AuthContext::admin(). The free helpers wrap
 * values as the QVariant types the tests compare against.
 */
#pragma once

#include "docstore/document_store.h"
#include "docstore/value.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// A fresh store in a temporary folder, with the trusted context at hand for setting up data.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<docstore::DocumentStore>();
        store->open(filePath());
    }

    QString filePath() const { return dir.filePath(QStringLiteral("store.sqlite")); }

    void put(const QString& path, const QVariantMap& data) {
        store->commit(docstore::AuthContext::admin(), {docstore::Write::set(path, data)});
    }

    QVariantMap read(const QString& path) { return store->get(docstore::AuthContext::admin(), path).data; }
    bool exists(const QString& path) { return store->get(docstore::AuthContext::admin(), path).exists; }

    // Runs the event loop until queued deliveries are done.
    static void drain() {
        // A fixed five passes, so deliveries queued while earlier ones are handled also get a
        // turn; anything that keeps queuing past five passes stays pending.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<docstore::DocumentStore> store;
};

// Forces a qint64 variant, so a plain int literal in an expected map does not stand where the
// store keeps a 64-bit integer.
inline QVariant i64(qint64 v) { return QVariant::fromValue(v); }
inline QVariant ts(qint64 seconds, qint32 nanos = 0) { return QVariant::fromValue(docstore::Timestamp{seconds, nanos}); }
inline QVariant ref(const QString& path) { return QVariant::fromValue(docstore::DocumentReference{path}); }
inline QVariant fv(const docstore::FieldValue& v) { return QVariant::fromValue(v); }
