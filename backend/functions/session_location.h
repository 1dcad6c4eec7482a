// Where a sign-in session is, as far as this machine tells without asking anyone: its time zone. A zone
// that names a place ("Africa/Lagos") reads as "Lagos, Africa"; one that names only an offset from UTC
// ("Etc/UTC", "UTC", "Etc/GMT+1") tells nothing of the place and reads as "Unknown Location".
#pragma once

#include <QByteArray>
#include <QString>

namespace backend::functions {

QString sessionLocationFor(const QByteArray& timeZoneId);

}  // namespace backend::functions
