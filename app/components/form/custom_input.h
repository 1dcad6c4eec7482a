// The shared labelled text field: a label above a rounded field with an optional prefix icon, a check
// mark while the text is valid, an eye button for password fields, and a change callback that is
// called once per pause in typing.
#pragma once

#include "kit/async/animation.h"
#include "kit/async/clock.h"
#include "kit/widgets/text_controller.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;
class FieldFrame;
class FadingIcon;

class CustomInput : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<bool(const QString&)>;

    struct Config {
        QString label;
        QString hint;
        QString prefixIcon;                     // an SVG path, or empty
        kit::TextController* controller = nullptr;  // not owned; else the input makes its own
        QString initialText;                    // used when no controller is given
        bool obscure = false;
        QList<Validator> validators;
        std::function<void(const QString&)> onChanged;
        int debounceMs = 300;
    };

    explicit CustomInput(Config config, QWidget* parent = nullptr);
    ~CustomInput() override;

    QString text() const;
    kit::TextController* controller() const { return _controller; }
    bool isValid() const { return _isValid; }
    bool hasText() const { return _hasText; }
    bool fieldHasFocus() const { return _hasFocus; }
    bool isObscured() const { return _obscureText; }
    QLineEdit* lineEdit() const { return _field; }
    QToolButton* eyeButton() const { return _eye; }
    // Whether the check mark is shown (or on its way in).
    bool checkShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _handleTextChange();
    void applyTheme();
    void setObscured(bool obscured);

    Config _config;
    // Not owned when a page passes its own controller; the page may delete it before this field goes.
    QPointer<kit::TextController> _controller;
    bool _ownsController;
    QLineEdit* _field;
    QLabel* _label;
    FieldFrame* _frame;
    FadingIcon* _check;
    QToolButton* _eye = nullptr;
    bool _obscureText;
    bool _isValid = false;
    bool _hasText = false;
    bool _hasFocus = false;
    kit::Timer _debounce;
};
