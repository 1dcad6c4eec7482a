/*
 * Builds the password step of registration: a password input with four validators, a wrapping set
 * of painted indicator rows, and a continue button. Every edit of the input runs updateIndicators,
 * which evaluates PasswordRules once and sets both each row's state and whether the button is
 * enabled. The button's action runs signUp as a coroutine. signUp awaits AuthService::signUp,
 * shows a toast on a PlatformException, and otherwise pushes the language step built by
 * nextLocation. The rows, `_states` and the `met` array all use the same order: length, special,
 * upper case, number.
 */
#include "app/pages/auth/user_password.h"

#include "app/components/auth/auth_stepper.h"
#include "app/components/dashboard/dashboard_texts.h"
#include "app/components/form/custom_button.h"
#include "app/components/form/custom_input.h"
#include "app/pages/auth/auth_page_parts.h"
#include "app/services/auth_service.h"
#include "app/services/toast_service.h"
#include "app/utils/password_rules.h"
#include "kit/async/alive.h"
#include "kit/router/router.h"
#include "kit/widgets/wrap_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString queryValue(const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); }

// One indicator row: a round mark of 18 px, 6 px and the rule's label, coloured by its state.
class IndicatorRow : public QWidget {
public:
    explicit IndicatorRow(QString label, QWidget* parent = nullptr) : QWidget(parent), _label(std::move(label)) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // An unchanged state returns early, so typing that keeps a rule's outcome causes no repaint.
    void setState(UserPassword::Indicator state) {
        if (state == _state) return;
        _state = state;
        update();
    }
    // The width is the 18 px mark, the 6 px gap, the label's advance in the label font and 2 px of
    // slack; a label 100 px wide gives 126 x 22.
    QSize sizeHint() const override {
        return {18 + 6 + QFontMetrics(labelFont()).horizontalAdvance(_label) + 2, 22};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = _state == UserPassword::Indicator::Neutral ? QColor(0x9B, 0xBF, 0xF9)
                              : _state == UserPassword::Indicator::Met   ? QColor(0x10, 0xB9, 0x81)
                                                                         : QColor(0xEF, 0x44, 0x44);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // In right-to-left layouts the mark sits at the right edge, and it is always centred
        // vertically; a height of 22 gives y = 2.
        const QRectF mark(rtl ? width() - 18 : 0, (height() - 18) / 2.0, 18, 18);
        p.setPen(QPen(colour, 1.6));
        p.setBrush(Qt::NoBrush);
        // The 1 px inset keeps the 1.6 px pen inside the 18 px square so the ring is not clipped.
        p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        const QPointF c = mark.center();
        // Met draws a tick, Failed draws a cross, and Neutral draws a filled dot of radius 2 in
        // the same colour.
        if (_state == UserPassword::Indicator::Met) {
            p.drawPolyline(QPolygonF{c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)});
        } else if (_state == UserPassword::Indicator::Failed) {
            p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
            p.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
        } else {
            p.setBrush(colour);
            p.drawEllipse(c, 2, 2);
        }
        p.setFont(labelFont());
        p.setPen(colour);
        // The text box leaves 24 px (mark plus gap) free on whichever side the mark is on.
        const QRectF text = rtl ? QRectF(0, 0, width() - 24, height()) : QRectF(24, 0, width() - 24, height());
        p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), _label);
    }

private:
    // sizeHint and paintEvent both use this font, so the hinted width matches the drawn label.
    QFont labelFont() const {
        QFont f = font();
        f.setPixelSize(12);
        return f;
    }
    QString _label;
    UserPassword::Indicator _state = UserPassword::Indicator::Neutral;
};

}  // namespace

UserPassword::UserPassword(QString name, QString email, QWidget* parent)
    : QWidget(parent), _name(std::move(name)), _email(std::move(email)) {
    setObjectName(u"UserPassword"_s);
    QVBoxLayout* column = authparts::logoColumn();
    // The widget the column is installed on is the content that authparts::frame later sizes with
    // kCardHeightShare.
    QWidget* content = column->parentWidget();
    column->addWidget(new AuthStepper(1));
    column->addWidget(authparts::heading(dashboardText(this, u"create_password"), 28, false));
    column->addWidget(authparts::subheading(dashboardText(this, u"keep_your_account_secure_with_a_password")));
    CustomInput::Config password;
    password.label = dashboardText(this, u"password");
    password.hint = dashboardText(this, u"enter_your_password");
    password.obscure = true;
    // Each validator reads one PasswordRules flag, in the same order as the indicator keys below.
    password.validators = {[](const QString& p) { return PasswordRules::of(p).eightToTwelve; },
                           [](const QString& p) { return PasswordRules::of(p).specialChar; },
                           [](const QString& p) { return PasswordRules::of(p).upperCase; },
                           [](const QString& p) { return PasswordRules::of(p).number; }};
    _password = new CustomInput(password);
    column->addWidget(_password);
    auto* rows = new QWidget;
    auto* wrap = new kit::WrapLayout(rows, 12);
    // The keys follow the order of `met` in updateIndicators, since the rows are matched to it by
    // index; every row starts Neutral.
    for (const char16_t* key : {u"eight_twelve", u"special_characters", u"uppercase_character", u"numerical_value"}) {
        auto* row = new IndicatorRow(dashboardText(this, key));
        wrap->addWidget(row);
        _rows.append(row);
        _states.append(Indicator::Neutral);
    }
    column->addWidget(rows);
    _continue = new CustomButton(dashboardText(this, u"continue_txt"));
    _continue->setObjectName(u"UserPasswordContinue"_s);
    _continue->setMinimumHeight(48);
    _continue->setAction([this] { return signUp(); });
    column->addWidget(_continue);
    authparts::frame(this, content, kCardHeightShare);
    // The initial call after connecting makes the rows and the button reflect the empty input
    // before any typing.
    connect(_password->lineEdit(), &QLineEdit::textChanged, this, [this] { updateIndicators(); });
    updateIndicators();
}

void UserPassword::updateIndicators() {
    const QString p = _password->text();
    const PasswordRules rules = PasswordRules::of(p);
    const bool met[] = {rules.eightToTwelve, rules.specialChar, rules.upperCase, rules.number};
    for (int i = 0; i < _rows.size(); ++i) {
        // An empty password shows every row Neutral; otherwise each row is Met or Failed according
        // to its rule.
        _states[i] = p.isEmpty() ? Indicator::Neutral : met[i] ? Indicator::Met : Indicator::Failed;
        // `_rows` holds only the IndicatorRow instances created in the constructor, which is why
        // it is cast back here.
        static_cast<IndicatorRow*>(_rows[i])->setState(_states[i]);
    }
    // The button stays disabled until PasswordRules reports the whole password valid.
    _continue->setDisabled(!rules.valid());
}

QString UserPassword::nextLocation(const QString& name, const QString& email) {
    return u"/auth/register/languages?name="_s + queryValue(name) + u"&email="_s + queryValue(email);
}

QCoro::Task<> UserPassword::signUp() {
    // The inputs are copied into locals before the await, because the widget may be destroyed
    // while the call is pending; `alive` and the QPointer router are checked after it.
    const QString password = _password->text();
    const QString email = _email;
    const QString name = _name;
    auto alive = kit::alive(this);
    QPointer<kit::Router> router = kit::Router::of(this);
    try {
        co_await AuthService::signUp(email, password, name);
    } catch (const engine::PlatformException& e) {
        // A toast is shown only while the page still exists, and an empty error message falls back
        // to "Registration failed".
        if (alive)
            ToastService::show(this, e.message.isEmpty() ? u"Registration failed"_s : e.message, std::nullopt,
                               ToastType::error);
        // On failure the coroutine stops here, so there is no navigation.
        co_return;
    }
    if (alive && router) router->push(nextLocation(name, email));
}
