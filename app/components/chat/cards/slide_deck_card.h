// The card of a slide deck an answer gave as JSON: a file card that opens the slides one by one and
// downloads the deck as an HTML page; an error box with the raw text when the JSON is no deck.
#pragma once

#include "utils/slide_deck.h"

#include <QWidget>

class QAbstractButton;

#include <memory>
#include <optional>

class GeneratedFileCard;

class SlideDeckCard : public QWidget {
    Q_OBJECT
public:
    SlideDeckCard(QString body, bool dark, QWidget* parent = nullptr);

    bool hasFailed() const { return !_deck; }
    GeneratedFileCard* fileCard() const { return _card; }
    // The slide the preview shows; kept for the card's life, also between openings.
    int slideIndex() const { return *_index; }
    QWidget* openPreview();
    QString title() const;

private:
    void download();

    QString _body;
    bool _dark;
    std::optional<SlideDeck> _deck;        // decoded once, when the card is made
    std::shared_ptr<int> _index = std::make_shared<int>(0);   // shared with an open preview
    GeneratedFileCard* _card = nullptr;
};

// The slide dialog's content: "SLIDE n OF m", the slide's title and bullets, previous and next.
class SlideDeckDialog : public QWidget {
    Q_OBJECT
public:
    SlideDeckDialog(QString title, SlideDeck deck, std::shared_ptr<int> index, bool dark, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(4000, 4000); }
    QAbstractButton* previousButton() const { return _previous; }
    QAbstractButton* nextButton() const { return _next; }
    QString counterText() const;   // "SLIDE n OF m"

private:
    void showSlide();

    SlideDeck _deck;
    std::shared_ptr<int> _index;
    bool _dark;
    QWidget* _slide;
    class QLabel* _counter;
    class QLabel* _position;
    QAbstractButton* _previous;
    QAbstractButton* _next;
};
