// Registration step 2 ("/auth/register/password"): the password, four rules shown as indicator rows
// that turn neutral, green or red with every keystroke, and "continue", which creates the account (or
// links the signed-in guest) and opens the language step. The password goes into no location.
#pragma once

#include <QCoroTask>
#include <QWidget>

class CustomButton;
class CustomInput;
class QLabel;

class UserPassword : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCardHeightShare = 0.62;
    enum class Indicator { Neutral, Met, Failed };

    UserPassword(QString name, QString email, QWidget* parent = nullptr);

    CustomInput* passwordInput() const { return _password; }
    CustomButton* continueButton() const { return _continue; }
    // The state of each indicator row, in the order length, special, upper case, number.
    QList<Indicator> indicators() const { return _states; }

    // The language step's location: name and e-mail, never the password.
    static QString nextLocation(const QString& name, const QString& email);

private:
    QCoro::Task<> signUp();
    void updateIndicators();

    QString _name;
    QString _email;
    CustomInput* _password;
    CustomButton* _continue;
    QList<QWidget*> _rows;
    QList<Indicator> _states;
};
