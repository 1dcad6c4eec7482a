// The sign-in state from the application's authentication client.
#pragma once

#include "app/providers/auth_state_source.h"

class FirebaseAuthStateSource : public AuthStateSource {
public:
    kit::Stream<std::optional<AuthUser>> authStateChanges() override;
};
