// The onboarding pager shown on the first start: one page of new features and "Continue", which stores
// "onboarding_completed" and takes the road into the dashboard (as a guest when nobody is signed in).
#pragma once

#include <QCoroTask>
#include <QWidget>

class QPushButton;

class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingScreen(QWidget* parent = nullptr);

    bool isChecking() const { return _checking; }
    bool isFinishing() const { return _finishing; }
    QPushButton* continueButton() const { return _continue; }
    QPushButton* privacyButton() const { return _privacy; }
    QWidget* pager() const { return _pager; }

    static constexpr const char16_t* kPrivacyTitle = u"Privacy & Security";
    static constexpr const char16_t* kPrivacyText =
        u"Your conversations with Vornix are private and encrypted. Translation queries are processed securely to "
        u"support continuous learning without compromising your identity.";

private:
    QCoro::Task<> _checkOnboardingStatus();
    QCoro::Task<> _completeOnboarding();
    QCoro::Task<> _navigateToNextScreen();
    void buildPager();
    void showPrivacy();

    bool _checking = true;
    // Set while a finishing run is under way, so that a second press of "Continue" does not start
    // another one (each run would create a guest account of its own).
    bool _finishing = false;
    QWidget* _spinner = nullptr;
    QWidget* _pager = nullptr;
    QPushButton* _continue = nullptr;
    QPushButton* _privacy = nullptr;
};
