/*
 * Builds the HTML for the password-reset link. show answers the link's GET by putting the code
 * from the address into a hidden form field, so that the POST sends it back. submit checks the two
 * passwords and hands the code and password to AuthService::confirmPasswordReset. Any error shows
 * the same form again with a message and status 400, keeping the code so the user can retry.
 */
#include "backend/runtime/password_reset_page.h"

#include "backend/auth/auth_service.h"
#include "backend/common/service_error.h"
#include "backend/auth/password_policy.h"

using namespace Qt::StringLiterals;

namespace backend {
namespace {

// Only the title is escaped here; body is inserted as it is, so callers must pass ready HTML and
// escape their own values.
QByteArray page(const QString& title, const QString& body) {
    const QString html =
        u"<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
        u"content=\"width=device-width\"><title>%1</title><style>"
        u"body{font-family:sans-serif;background:#f3f4f6;color:#0f131a;display:flex;justify-content:center}"
        u"main{background:#fff;border:1px solid #e5e7eb;border-radius:16px;padding:24px;margin-top:48px;width:360px}"
        u"input{width:100%;box-sizing:border-box;padding:10px;margin:6px 0 14px;border:1px solid #d1d5db;border-radius:8px}"
        u"button{width:100%;padding:12px;border:0;border-radius:8px;background:#327efa;color:#fff;font-weight:600}"
        u".error{color:#b91c1c}.hint{color:#4b5563;font-size:13px;margin:-8px 0 14px}</style></head><body><main><h1>%1</h1>%2</main></body></html>"_s.arg(
            title.toHtmlEscaped(), body);
    return html.toUtf8();
}

QByteArray form(const QString& code, const QString& error) {
    QString body;
    // The message comes from the service or from this file and is escaped. The code is escaped
    // below because it comes straight from the address.
    if (!error.isEmpty()) body += u"<p class=\"error\">%1</p>"_s.arg(error.toHtmlEscaped());
    body += u"<form method=\"post\"><input type=\"hidden\" name=\"code\" value=\"%1\">"
            u"<label>New password<input type=\"password\" name=\"password\" autocomplete=\"new-password\" required></label>"
            u"<p class=\"hint\">%2</p>"
            u"<label>Repeat it<input type=\"password\" name=\"repeat\" autocomplete=\"new-password\" required></label>"
            u"<button type=\"submit\">Set the new password</button></form>"_s.arg(
                code.toHtmlEscaped(), PasswordPolicy::requirement().toHtmlEscaped());
    return page(u"Choose a new password"_s, body);
}

storage::PageReply show(const storage::PageRequest& request) {
    const QString code = request.query.queryItemValue(u"code"_s, QUrl::FullyDecoded);
    // Without a code there is nothing to submit, so no form is shown at all.
    if (code.isEmpty())
        return storage::PageReply{400, page(u"Choose a new password"_s, u"<p class=\"error\">This link has no reset code.</p>"_s)};
    return storage::PageReply{200, form(code, {})};
}

QCoro::Task<storage::PageReply> submit(std::function<AuthService&()> auth, storage::PageRequest request) {
    const QString code = request.form.queryItemValue(u"code"_s, QUrl::FullyDecoded);
    const QString password = request.form.queryItemValue(u"password"_s, QUrl::FullyDecoded);
    const QString repeat = request.form.queryItemValue(u"repeat"_s, QUrl::FullyDecoded);
    // A mismatch is rejected before the service is asked. The form comes back with the code, but
    // the password fields come back empty.
    if (password != repeat) co_return storage::PageReply{400, form(code, u"The two passwords differ."_s)};
    try {
        // auth() is called inside the try, so a ServiceError thrown while getting the service also
        // becomes a 400 page. Other exceptions leave the task.
        AuthService& service = auth();
        QCoro::Task<> confirm = service.confirmPasswordReset(code, password);
        co_await confirm;
    } catch (const ServiceError& e) {
        co_return storage::PageReply{400, form(code, e.message)};
    }
    co_return storage::PageReply{
        200, page(u"Password changed"_s, u"<p>Your new password is set. Go back to Vornix and sign in with it.</p>"_s)};
}

}  // namespace

storage::Page passwordResetPage(std::function<AuthService&()> auth) {
    storage::Page reset;
    reset.show = show;
    // submit takes auth and request by value, so each coroutine frame owns its copies and does not
    // refer to the lambda or the caller.
    reset.submit = [auth = std::move(auth)](storage::PageRequest request) { return submit(auth, std::move(request)); };
    return reset;
}

}  // namespace backend
