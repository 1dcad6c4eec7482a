// The blue product mark at the top of the sign-in and registration cards.
#pragma once

#include <QWidget>

class BlueLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 48;
    explicit BlueLogo(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
