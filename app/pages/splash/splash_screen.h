// The first page: the product's marks for 2300 ms, then onboarding on a first start, else the dashboard
// (signing a guest in first when nobody is signed in); any failure ends on the sign-in landing page.
#pragma once

#include <QCoroTask>
#include <QImage>
#include <QWidget>

#include <memory>

class QThreadPool;
class Tavro;
namespace kit {
template <typename T>
class Prepared;
}

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWaitMs = 2300;

    // What can be prepared ahead of the first paint is prepared on `pool` (empty: Qt's shared pool).
    explicit SplashScreen(QWidget* parent = nullptr, QThreadPool* pool = nullptr);
    ~SplashScreen() override;

    // Where the parts are drawn for the page's size (the art's box, the word-mark, the chip).
    QRectF artBox() const;
    QRectF wordMarkRect() const;
    Tavro* chip() const { return _chip; }
    // Whether the word mark is read and the art drawn for the page's size, so a paint only copies them.
    bool prepared() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> _startRouting();
    // Starts drawing the art for the page's box and `dpr` on the pool, unless that is under way or done.
    void _prepareArt(qreal dpr);

    struct PreparedArt;
    Tavro* _chip;
    QThreadPool* _pool;
    std::unique_ptr<kit::Prepared<QImage>> _wordMark;
    std::unique_ptr<PreparedArt> _art;
};
