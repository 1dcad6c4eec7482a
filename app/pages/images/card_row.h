// A titled horizontal row of 140-wide picture cards with two arrows, as the studio shows its styles
// and the user's pictures. The row moves by the wheel or touchpad and comes to rest on a card start
// (or its end) once the scrolling has been quiet for a moment; the arrows move it by a few cards.
// Cards exist only for what is on screen; a picture loads behind a grey placeholder.
#pragma once

#include "kit/async/animation.h"
#include "kit/async/clock.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QToolButton;

class CardRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 140;
    static constexpr int kQuietMs = 150;   // scrolling counts as at rest after this long without input
    static constexpr int kSnapMs = 200;
    static constexpr int kArrowMs = 350;

    struct Item {
        QString image;
        QString label;   // empty: the card shows only the picture
    };

    CardRow(const QString& heading, int gap, QWidget* parent = nullptr);

    void setItems(QList<Item> items);
    const QList<Item>& items() const { return _items; }
    int step() const { return kCardWidth + _gap; }
    // The cards move 3 at a press on a wide window, 2 on a narrow one.
    void setWide(bool wide);
    int cardHeight() const { return _wide ? 145 : 135; }

    double offset() const { return _offset; }
    double maxExtent() const;
    bool canScrollLeft() const { return _canLeft; }
    bool canScrollRight() const { return _canRight; }
    // Moves the row as the wheel or touchpad does; it snaps once the input has been quiet.
    void scrollBy(double delta);
    void pressArrow(bool forward);
    bool isAnimating() const { return _motion.isRunning(); }

    QToolButton* leftArrow() const { return _left; }
    QToolButton* rightArrow() const { return _right; }
    // The cards that exist (those on screen) by item index.
    QList<int> shownIndexes() const;
    QWidget* card(int index) const { return _cards.value(index); }

Q_SIGNALS:
    void tapped(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setOffset(double offset);
    void animateTo(double target, int ms, const QEasingCurve& curve);
    void rest();
    void place();
    void refreshFlags(bool force = false);
    void applyTheme();
    QWidget* makeCard(int index);

    int _gap;
    bool _wide = true;
    QList<Item> _items;
    double _offset = 0;
    bool _canLeft = false;
    bool _canRight = false;
    QLabel* _heading;
    QToolButton* _left;
    QToolButton* _right;
    QWidget* _strip;
    QHash<int, QWidget*> _cards;
    kit::Timer _quiet;
    kit::Animation _motion;
    double _from = 0;
    double _to = 0;
};
