// One call to the host over the service's channel; failures become FirestoreException. Internal.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

namespace plugins::cloud_firestore {

QCoro::Task<QVariant> call(QString method, QVariant arguments);

}  // namespace plugins::cloud_firestore
