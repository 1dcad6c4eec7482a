/*
 * Builds the labelled field from a QLabel and a painted FieldFrame. The frame holds a borderless
 * QLineEdit, an optional prefix icon, a fading check mark and, for obscured fields, an eye button.
 * The text lives in a kit::TextController, either given by the caller or created here. Two
 * connections keep the line edit and the controller in step, and every controller change re-runs
 * the validators, moves the check mark and starts the debounce timer for onChanged. Focus is
 * tracked through an event filter on the line edit, which redraws the frame. Fonts and colours are
 * re-read from AppTheme on palette changes.
 */
#include "app/components/form/custom_input.h"

#include "app/theme/app_theme.h"
#include "kit/widgets/svg_icon.h"

#include <QEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QColor kIdleBorder(0x9B, 0xBF, 0xF9);
const QColor kFocusBorder(0x32, 0x7E, 0xFA);
const QColor kIconColor(0x9B, 0xBF, 0xF9);
constexpr double kRadius = 10.0;
}  // namespace

// The rounded, filled frame around the text: a thin blue border, thicker and brighter with focus.
class FieldFrame : public QWidget {
public:
    explicit FieldFrame(QWidget* parent) : QWidget(parent) {}
    void setFocused(bool focused) {
        _focused = focused;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The border is 1.5 wide with focus and 0.8 without. The rectangle is inset by half of
        // that, so the stroke is not clipped at the widget's edge.
        const double w = _focused ? 1.5 : 0.8;
        const QRectF r = QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        QPainterPath path;
        path.addRoundedRect(r, kRadius, kRadius);
        p.fillPath(path, AppTheme::current().fieldFill);
        p.setPen(QPen(_focused ? kFocusBorder : kIdleBorder, w));
        p.drawPath(path);
    }

private:
    bool _focused = false;
};

// An icon that fades in and out over 300 ms, keeping its 20 x 20 space either way.
class FadingIcon : public QWidget {
public:
    FadingIcon(QString path, QColor color, int size, QWidget* parent)
        : QWidget(parent), _path(std::move(path)), _color(std::move(color)), _size(size) {
        // The fixed size keeps the layout from shifting while the icon fades.
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _fade.setDuration(300);
        connect(&_fade, &kit::Animation::valueChanged, this, [this] { update(); });
    }
    void setShown(bool shown, bool animate) {
        // A call with the state already set does nothing, so an animation in flight is not
        // restarted.
        if (shown == _shown) return;
        _shown = shown;
        if (!animate) {
            // Without animation the value jumps straight to its end. This is used for the starting
            // state.
            _fade.setValue(shown ? 1.0 : 0.0);
            return;
        }
        shown ? _fade.forward() : _fade.reverse();
    }
    bool isShown() const { return _shown; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Nothing is painted while the icon is fully faded out.
        if (_fade.value() <= 0.0) return;
        QPainter p(this);
        p.setOpacity(_fade.value());
        p.drawPixmap(rect(), kit::SvgIcon::render(_path, QSize(_size, _size), _color, devicePixelRatioF()));
    }

private:
    QString _path;
    QColor _color;
    int _size;
    bool _shown = false;
    kit::Animation _fade;
};

CustomInput::CustomInput(Config config, QWidget* parent)
    : QWidget(parent),
      _config(std::move(config)),
      _controller(_config.controller),
      _ownsController(_config.controller == nullptr),
      _obscureText(_config.obscure) {
    // The controller is parented to this input, so it is deleted together with the input.
    if (_ownsController) _controller = new kit::TextController(_config.initialText, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _label = new QLabel(_config.label, this);
    column->addWidget(_label);

    _frame = new FieldFrame(this);
    auto* row = new QHBoxLayout(_frame);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(10);
    if (!_config.prefixIcon.isEmpty()) row->addWidget(new kit::SvgIcon(_config.prefixIcon, kIconColor, 18, _frame));
    _field = new QLineEdit(_controller->text(), _frame);
    _field->setPlaceholderText(_config.hint);
    _field->setFrame(false);
    _field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The line edit is transparent, borderless and unpadded, so the FieldFrame's painting is the
    // whole look of the field. The stylesheet also sets the password mask character by its code
    // point.
    _field->setStyleSheet(QStringLiteral(
        "QLineEdit { background: transparent; border: none; padding: 0px; lineedit-password-character: 8226; }"));
    // This filter is how focus entering and leaving the line edit reaches eventFilter.
    _field->installEventFilter(this);
    row->addWidget(_field, 1);

    auto* trailing = new QHBoxLayout;
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(8);
    _check = new FadingIcon(QStringLiteral(":/svgs/icons/check_circle.svg"), kFocusBorder, 20, _frame);
    trailing->addWidget(_check);
    if (_config.obscure) {
        _eye = new QToolButton(_frame);
        _eye->setCursor(Qt::PointingHandCursor);
        _eye->setAutoRaise(true);
        // NoFocus keeps a click on the eye from taking focus away from the text.
        _eye->setFocusPolicy(Qt::NoFocus);
        _eye->setIconSize(QSize(18, 18));
        _eye->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px; }"));
        connect(_eye, &QToolButton::clicked, this, [this] { setObscured(!_obscureText); });
        trailing->addWidget(_eye);
    }
    row->addLayout(trailing);
    column->addWidget(_frame);

    // Sets the echo mode and the eye icon for the starting state.
    setObscured(_obscureText);

    // Field and controller follow each other.
    connect(_field, &QLineEdit::textChanged, _controller, [this](const QString& t) { _controller->setText(t); });
    connect(_controller, &kit::TextController::textChanged, this, [this](const QString& t) {
        // Only text that differs from the line edit is written back, so a change that came from
        // the line edit is not set into it again.
        if (_field->text() != t) _field->setText(t);
        // Validation and the debounce run for every controller change, whether it was typed or set
        // on the controller directly.
        _handleTextChange();
    });

    // The starting text counts too: a field that opens with valid text shows its check at once.
    _hasText = !_controller->text().isEmpty();
    _isValid = _hasText && std::all_of(_config.validators.begin(), _config.validators.end(),
                                       [this](const Validator& v) { return v(_controller->text()); });
    _check->setShown(_isValid, false);
    applyTheme();
}

CustomInput::~CustomInput() {
    _debounce.stop();
    // Only a controller given by the caller is disconnected. The QPointer is null if the caller
    // has already deleted it, and an owned controller goes away as a child of this widget.
    if (_controller && !_ownsController) disconnect(_controller, nullptr, this, nullptr);
}

QString CustomInput::text() const { return _controller->text(); }

bool CustomInput::checkShown() const { return _check->isShown(); }

void CustomInput::_handleTextChange() {
    const QString text = _controller->text();
    const bool hasText = !text.isEmpty();
    // Empty text is never valid, whatever the validators say. The validators run in order and stop
    // at the first one that fails.
    bool valid = false;
    if (hasText) {
        valid = true;
        for (const auto& v : _config.validators) {
            if (!v(text)) {
                valid = false;
                break;
            }
        }
    }
    // The check moves only when validity or emptiness changes. For example, typing more into text
    // that is already valid leaves the shown check alone.
    if (valid != _isValid || hasText != _hasText) {
        _isValid = valid;
        _hasText = hasText;
        _check->setShown(valid, true);
    }
    if (_config.onChanged) {
        // One call per pause in typing, with the text as it was at this change.
        auto onChanged = _config.onChanged;
        // The callback and the text of this change are captured by value in the closure. Each
        // change starts the timer again with its own text.
        _debounce.start(_config.debounceMs, [onChanged, text] { onChanged(text); });
    }
}

void CustomInput::setObscured(bool obscured) {
    _obscureText = obscured;
    _field->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    if (_eye) {
        const QString icon = obscured ? QStringLiteral(":/svgs/icons/eye_off.svg") : QStringLiteral(":/svgs/icons/eye.svg");
        _eye->setIcon(QIcon(kit::SvgIcon::render(icon, QSize(18, 18), kIconColor, devicePixelRatioF())));
    }
}

bool CustomInput::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // FocusIn and FocusOut are only observed, never consumed. The base call passes every event
        // on.
        _hasFocus = event->type() == QEvent::FocusIn;
        _frame->setFocused(_hasFocus);
    }
    return QWidget::eventFilter(watched, event);
}

void CustomInput::changeEvent(QEvent* event) {
    // A palette change is taken as a possible theme switch, so fonts and colours are re-read from
    // AppTheme.
    if (event->type() == QEvent::PaletteChange) applyTheme();
    QWidget::changeEvent(event);
}

void CustomInput::applyTheme() {
    const AppThemeData theme = AppTheme::current();
    _label->setFont(theme.font(14, QFont::Normal));
    QPalette lp = _label->palette();
    // In the dark look the label is white at 70 % alpha; in the light look it uses a fixed dark
    // colour.
    lp.setColor(QPalette::WindowText, theme.dark ? QColor(255, 255, 255, int(0.7 * 255)) : QColor(0x1E, 0x29, 0x3B));
    _label->setPalette(lp);
    _field->setFont(theme.font(14, QFont::Normal));  // the hint is 14 too
    QPalette fp = _field->palette();
    fp.setColor(QPalette::Text, theme.onSurface);
    // The placeholder hint uses the idle border colour.
    fp.setColor(QPalette::PlaceholderText, kIdleBorder);
    _field->setPalette(fp);
}
