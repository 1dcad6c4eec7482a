/*
 * Writes the deployment settings as JSON into the backend's config folder, creating the backend's
 * folders first so the file can be opened.
 */
#include "tests/backend/support/settings_file.h"

#include <QFile>

namespace testing_support {

bool writeDeploymentSettings(backend::Backend& backend, const backend::DeploymentSettings& settings) {
    backend.paths().ensure();
    QFile f(backend.paths().config(QString::fromLatin1(backend::DeploymentSettings::kFileName)));
    return f.open(QIODevice::WriteOnly) && f.write(settings.toJson()) >= 0;
}

}  // namespace testing_support
