// The first page: the product's marks for 2300 ms, then onboarding on a first start, else the dashboard
// (signing a guest in first when nobody is signed in); any failure ends on the sign-in landing page.
#pragma once

#include <QCoroTask>
#include <QWidget>

class Tavro;

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWaitMs = 2300;

    explicit SplashScreen(QWidget* parent = nullptr);

    // Where the parts are drawn for the page's size (the art's box, the word-mark, the chip).
    QRectF artBox() const;
    QRectF wordMarkRect() const;
    Tavro* chip() const { return _chip; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> _startRouting();
    Tavro* _chip;
};
