// The registration step indicator: "Step n/4" and four small squares, filled up to the current step.
#pragma once

#include <QWidget>

class AuthStepper : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSteps = 4;
    explicit AuthStepper(int currentIndex, QWidget* parent = nullptr);
    int currentIndex() const { return _index; }
    QString stepText() const;
    QSize sizeHint() const override;
    // Where square i is drawn (the widget's coordinates).
    QRectF squareRect(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;
    int _index;
};
