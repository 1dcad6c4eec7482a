// The shared button: a filled, rounded button with an optional glossy shadow that runs an
// asynchronous action and shows a busy indicator until the action completes.
#pragma once

#include "kit/widgets/busy_button.h"

#include <QColor>
#include <QPointer>

class CustomButton : public kit::BusyButton {
    Q_OBJECT
public:
    explicit CustomButton(const QString& label = {}, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    // Shown instead of the busy indicator while the action runs ("Please wait..." in the dialogs).
    void setBusyLabel(const QString& label) { _busyLabel = label; update(); }
    const QString& label() const { return _label; }
    // Content shown instead of the label (the button takes ownership).
    void setContent(QWidget* content);
    void setBackgroundColor(const QColor& color);
    void setLabelColor(const QColor& color);
    void setBorderColor(const QColor& color);
    void setBorderWidth(double width);
    void setRadius(double radius);
    void setShadow(bool on);
    void setDisabled(bool disabled);
    bool isDisabled() const { return !isEnabled(); }

    // The background colour: until one is set, the look's fill under a white label.
    QColor backgroundColor() const;
    // The fill actually drawn: the background colour, at 60 % when disabled.
    QColor effectiveBackground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool drawsShadow() const;
    void updateShadowEffect();
    void placeContent();

    QString _label;
    QString _busyLabel;
    QPointer<QWidget> _content;
    QColor _background;  // invalid: the look's own
    QColor _labelColor{Qt::white};
    QColor _borderColor{0xC9, 0xDD, 0xFF};
    double _borderWidth = 1.0;
    double _radius = 12.0;
    bool _shadow = true;
};
