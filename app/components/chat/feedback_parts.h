// Pieces the feedback and report dialogs share: the success badge that springs in, a choice card
// with a radio indicator, the dialog's title row, its text field's look, and the cross-fade from form
// to success view.
#pragma once

#include "kit/async/animation.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QPlainTextEdit;

namespace feedback_parts {

class SuccessBadge : public QWidget {
public:
    SuccessBadge(QString icon, QColor colour, QWidget* parent);
    void start();   // scales in over 600 ms on an elastic-out curve
    double scale() const { return _animation.curved(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _icon;
    QColor _colour;
    kit::Animation _animation;
};

class ChoiceCard : public QAbstractButton {
public:
    ChoiceCard(const QString& richText, bool dark, QWidget* parent);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class QLabel* _label;
    bool _dark;
};

QWidget* titleRow(const QString& title, bool dark, QWidget* parent);
// Hides `from` and fades `to` in over 300 ms.
void crossFade(QWidget* from, QWidget* to);
QColor textColour(bool dark);
QColor mutedColour(bool dark);
// A dialog's multi-line text field drawn as the program's field (rounded, a hairline border), in the look
// in force as it changes.
void styleTextField(QPlainTextEdit* field);

}  // namespace feedback_parts
