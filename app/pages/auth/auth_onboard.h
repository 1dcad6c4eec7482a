// The landing page ("/auth"): the product's name and promise, "get started" (registration),
// "I have an account" (sign-in) and the Google and Apple buttons. Opened over the dashboard (the app
// bar's sign-up), its back button and Escape go back to it.
#pragma once

#include <QWidget>

class CustomButton;
class QAbstractButton;

class AuthOnboard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCardHeightShare = 0.64;
    explicit AuthOnboard(QWidget* parent = nullptr);

    CustomButton* getStartedButton() const { return _getStarted; }
    CustomButton* haveAccountButton() const { return _haveAccount; }
    QAbstractButton* backButton() const { return _back; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CustomButton* _getStarted;
    CustomButton* _haveAccount;
    QAbstractButton* _back;
};
