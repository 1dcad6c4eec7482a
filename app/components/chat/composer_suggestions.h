// Completions while the user types in a composer: the built-in chat commands after a "/" or "@",
// otherwise three completions from the model, fetched 500 ms after typing pauses. A result is shown
// only while the text still is what was asked about; choosing a row puts it into the text.
#pragma once

#include "kit/async/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class CustomChatBox;
namespace kit {
class TextController;
}

class ComposerSuggestions : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 500;
    static const QStringList& commands();

    // The model behind the completions (the AI service by default; tests script it). None: no answer.
    using Model = std::function<QCoro::Task<std::optional<QString>>(QString prompt)>;
    static Model& model();
    // The warm-up call made with every model fetch, not awaited.
    static std::function<void()>& warmUp();

    // The commands a query's last "/" or "@" word matches, in their "/" or "@" form.
    static QStringList commandMatches(const QString& query);
    static QString prompt(const QString& query);
    // The text from the first "[" to the last "]"; throws when there is none.
    static QString extractJsonArray(const QString& text);
    // The text after choosing: a command replaces the word from its "/" or "@" on; a completion from
    // the model (which starts with the whole text) replaces the whole text. A space follows.
    static QString applyChoice(const QString& text, const QString& suggestion, bool fromModel);

    // Follows the composer's text and shows the panel in it.
    ComposerSuggestions(CustomChatBox* box, kit::TextController* controller);
    ~ComposerSuggestions() override;
    static ComposerSuggestions* attach(CustomChatBox* box, kit::TextController* controller);

    const QStringList& suggestions() const { return _list; }
    bool isShown() const { return _shown; }
    void choose(const QString& suggestion);
    void hide();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextChanged(const QString& text);
    QCoro::Task<> fetch(QString query);
    void show(QStringList list, bool fromModel);

    QPointer<CustomChatBox> _box;
    QPointer<kit::TextController> _controller;
    QStringList _list;
    bool _shown = false;
    bool _fromModel = false;
    kit::Clock::TimerId _timer = 0;
};
