/*
 * Builds the first registration step and hands its values to the password step. The constructor
 * adds the stepper at step 0, the name and address fields and continue. Continue stays disabled
 * while either field is blank after trimming. Its action calls _handleContinue synchronously and
 * finishes at once. _handleContinue checks the address, fires a detached warm-up call of
 * "authSetup" and pushes the location built by nextLocation.
 */
#include "app/pages/auth/personal_info.h"

#include "app/components/auth/auth_stepper.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/components/form/custom_input.h"
#include "app/pages/auth/auth_page_parts.h"
#include "app/services/function_service.h"
#include "app/services/toast_service.h"
#include "app/utils/email_rules.h"
#include "kit/async/task.h"
#include "kit/router/router.h"

#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Percent-encodes a query value; "a b&c" becomes "a%20b%26c". The result is ASCII, so Latin-1
// decoding loses nothing.
QString queryValue(const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); }
QVariantMap warmPayload() { return {{u"isWarm"_s, true}}; }
}  // namespace

PersonalInfo::PersonalInfo(QWidget* parent) : QWidget(parent) {
    setObjectName(u"PersonalInfo"_s);
    QVBoxLayout* column = authparts::logoColumn();
    QWidget* content = column->parentWidget();
    column->addWidget(new AuthStepper(0));
    column->addWidget(authparts::heading(dashboardText(this, u"create_account"), 29, false));
    column->addWidget(authparts::subheading(dashboardText(this, u"create_an_account_to_save_chat_history")));
    CustomInput::Config name;
    name.label = dashboardText(this, u"name");
    name.hint = dashboardText(this, u"enter_your_name");
    name.validators = {[](const QString& t) { return !t.isEmpty(); }};
    _name = new CustomInput(name);
    column->addWidget(_name);
    CustomInput::Config email;
    email.label = dashboardText(this, u"email_address");
    email.hint = dashboardText(this, u"enter_your_email");
    email.validators = {[](const QString& t) { return isValidEmailAddress(t); }};
    _email = new CustomInput(email);
    column->addWidget(_email);
    _continue = new CustomButton(dashboardText(this, u"continue_txt"));
    _continue->setObjectName(u"PersonalInfoContinue"_s);
    _continue->setMinimumHeight(48);
    // The handler is synchronous, so this wrapper only adapts it to the button's task-returning
    // action.
    _continue->setAction([this]() -> QCoro::Task<> {
        _handleContinue();
        co_return;
    });
    column->addWidget(_continue);
    authparts::frame(this, content, kCardHeightShare);
    connect(_name->lineEdit(), &QLineEdit::textChanged, this, [this] { updateContinue(); });
    connect(_email->lineEdit(), &QLineEdit::textChanged, this, [this] { updateContinue(); });
    updateContinue();
}

void PersonalInfo::updateContinue() {
    // Trimming means a field of only spaces keeps continue disabled.
    _continue->setDisabled(_name->text().trimmed().isEmpty() || _email->text().trimmed().isEmpty());
}

QString PersonalInfo::nextLocation(const QString& name, const QString& email) {
    return u"/auth/register/password?email="_s + queryValue(email) + u"&name="_s + queryValue(name);
}

void PersonalInfo::_handleContinue() {
    const QString email = _email->text();
    // The address is checked untrimmed, so surrounding spaces make it fail here.
    if (!isValidEmailAddress(email)) {
        ToastService::show(this, u"Please enter a valid email address"_s, std::nullopt, ToastType::warning);
        return;
    }
    // Only warms the set-up function for the next step; its answer does not matter.
    kit::detach([](QVariantMap payload) -> QCoro::Task<> {
        // The payload is a by-value parameter, so the coroutine frame owns its copy; every error
        // is swallowed, so a failed warm-up never surfaces.
        try {
            co_await FunctionService::callFunction(u"authSetup"_s, payload);
        } catch (...) {
        }
    }(warmPayload()));
    // Navigation does not wait for the warm-up call to finish.
    if (auto* router = kit::Router::of(this)) router->push(nextLocation(_name->text(), email));
}
