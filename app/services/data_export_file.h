// The data export as a file: the backend's answer encoded as JSON indented by two spaces, its name made
// safe, and the bytes written either where the user chose or as a new file in the Downloads folder.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QVariant>

#include <optional>

namespace data_export {

// The answer's `payload` when it is a map holding one, else the whole answer, as UTF-8 JSON with an
// indent of two spaces.
QByteArray encode(const QVariant& result);

// The answer's `filename` as one safe name ending in ".json", or "vornix-data-export-<nowMs>.json".
QString fileName(const QVariant& result, qint64 nowMs);

// Writes bytes to chosenPath when the user picked one (replacing it, as the save dialog confirmed), else
// as a new file named name in fallback (" (1)" and so on, never replacing a file there). Nothing is
// left behind when the write fails. Answers the path written; throws std::runtime_error on failure.
QString write(const QByteArray& bytes, const QString& name, const std::optional<QString>& chosenPath,
              const QDir& fallback);

}  // namespace data_export
