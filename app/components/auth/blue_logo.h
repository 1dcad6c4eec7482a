// The blue product mark at the top of the sign-in and registration cards. Moving between two of
// these pages, the mark glides from its place on one to its place on the next.
#pragma once

#include <QWidget>

class BlueLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 48;
    static constexpr const char16_t* kHeroTag = u"hero";
    explicit BlueLogo(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
