// Registration step 1 ("/auth/register"): name and e-mail address. "Continue" warms the set-up
// function and opens the password step with both in its query.
#pragma once

#include <QWidget>

class CustomButton;
class CustomInput;

class PersonalInfo : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCardHeightShare = 0.63;
    explicit PersonalInfo(QWidget* parent = nullptr);

    CustomInput* nameInput() const { return _name; }
    CustomInput* emailInput() const { return _email; }
    CustomButton* continueButton() const { return _continue; }

    // The password step's location for these values, each percent-encoded as a query value.
    static QString nextLocation(const QString& name, const QString& email);

private:
    void _handleContinue();
    void updateContinue();

    CustomInput* _name;
    CustomInput* _email;
    CustomButton* _continue;
};
