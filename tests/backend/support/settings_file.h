#pragma once

#include "backend/runtime/backend.h"
#include "backend/settings/deployment_settings.h"

namespace testing_support {

// Writes the deployment settings file of the backend's data folder, as an operator would; false when
// the file cannot be written.
bool writeDeploymentSettings(backend::Backend& backend, const backend::DeploymentSettings& settings);

}  // namespace testing_support
