// A widget two pages share: tagged alike on both, it glides from its place on the page that goes to
// its place on the page that comes while a navigator moves between them, and stays put on each page
// otherwise. While it flies, both copies on the pages are hidden (they keep their room in the layout)
// and one picture of it moves above the pages.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kit {

class Hero {
public:
    static void tag(QWidget* widget, const QString& tag);
    static QString tagOf(const QWidget* widget);
    // The tagged widgets under root that show when root shows, the first one for each tag.
    static QHash<QString, QWidget*> find(const QWidget* root);
};

// One flight of one tag, above the pages of a navigator.
class HeroFlight : public QWidget {
    Q_OBJECT
public:
    // from lies on fromPage, to on toPage; both pages cover the navigator (this widget's parent) when at rest.
    HeroFlight(QWidget* navigator, QWidget* from, QWidget* fromPage, QWidget* to, QWidget* toPage);
    ~HeroFlight() override;

    // 0 at the place on the page that goes, 1 at the place on the page that comes.
    void setProgress(double t);
    double progress() const { return _t; }
    // Where the picture is drawn now, in the navigator's coordinates.
    QRectF flightRect() const;
    // Both places, in the navigator's coordinates, as the pages stand at rest.
    QRectF fromRect() const;
    QRectF toRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void conceal(QWidget* w);
    static void reveal(QWidget* w);
    QRectF restingRect(const QWidget* w, const QWidget* page) const;

    QPointer<QWidget> _from, _fromPage, _to, _toPage;
    QPixmap _picture;
    double _t = 0;
};

}  // namespace kit
