// The Google and Apple sign-in buttons of the landing and login pages. A press signs in (Apple links
// a signed-in guest; Google never does), reports the session to "authSetup" and opens "/app". Where
// Google sign-in is not available, the press says so in an error toast.
#pragma once

#include "app/components/form/custom_button.h"

class GoogleButton : public CustomButton {
    Q_OBJECT
public:
    explicit GoogleButton(QWidget* parent = nullptr);

private:
    QCoro::Task<> _handlePress();
};

class AppleButton : public CustomButton {
    Q_OBJECT
public:
    explicit AppleButton(QWidget* parent = nullptr);

private:
    QCoro::Task<> _handlePress();
};
