// The powered-by chip at the foot of the start pages: a white rounded box with the maker's line in
// brand blue (text size 12 large, 11 small).
#pragma once

#include <QWidget>

class Tavro : public QWidget {
    Q_OBJECT
public:
    explicit Tavro(bool large, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont chipFont() const;
    bool _large;
};
