/*
 * Debounces the composer's edits, then either lists the built-in commands matching the last "/" or
 * "@" word or asks the model for three completions and parses the JSON array in its answer. A
 * result goes to the chat box as a suggestion panel. Choosing a row rewrites the controller's text
 * through applyChoice, using the fromModel flag set when the list was shown, then hides the panel.
 * An application-wide event filter hides the panel on presses outside the box. The pending timer
 * id is shared by typing, choosing and destruction, and each of them cancels it.
 */
#include "components/chat/composer_suggestions.h"

#include "app/theme/app_theme.h"
#include "components/chat/chat_text_field.h"
#include "components/chat/custom_chat_box.h"
#include "components/chat/suggestion_panel.h"
#include "kit/async/alive.h"
#include "kit/async/error.h"
#include "kit/async/task.h"
#include "kit/widgets/text_controller.h"
#include "services/ai_service.h"
#include "services/function_service.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTextCursor>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcSuggestions, "vornix.suggestions")

const QStringList& ComposerSuggestions::commands() {
    // Matches are listed in this order.
    static const QStringList list{u"/goodmode"_s, u"/devil"_s,    u"/10x"_s,       u"/pitch"_s,          u"/ghost"_s,
                                  u"/compare"_s,  u"/scout"_s,    u"/artifacts"_s, u"/ooda"_s,           u"/critique"_s,
                                  u"/explainlikeim5"_s, u"/brief"_s, u"/teacher"_s};
    return list;
}

ComposerSuggestions::Model& ComposerSuggestions::model() {
    // The default forwards the prompt to the AI service and can be reassigned through the returned
    // reference.
    static Model m = [](QString prompt) { return AIService::getSuggestions(std::move(prompt)); };
    return m;
}

namespace {
// Wakes the backend ahead of the real send; its outcome does not matter.
QCoro::Task<> warmBackend() {
    // Any exception is swallowed, so the detached task never reports a failure.
    try {
        const QVariantMap warm{{u"isWarm"_s, true}};
        co_await FunctionService::callFunction(u"chatWithAI"_s, warm);
    } catch (...) {
    }
}
}  // namespace

std::function<void()>& ComposerSuggestions::warmUp() {
    // Detached: the warm-up runs beside the model request and is not awaited.
    static std::function<void()> w = [] { kit::detach(warmBackend()); };
    return w;
}

namespace {
// The later of the last "/" and the last "@", or -1 when neither appears; for example, "ask @te/x"
// gives the "/" at 7.
qsizetype triggerOf(const QString& text) { return std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'@')); }
}  // namespace

QStringList ComposerSuggestions::commandMatches(const QString& query) {
    const qsizetype at = triggerOf(query);
    if (at < 0) return {};
    // The token runs from the trigger to the end, so "hi /De " gives "/de", which matches
    // "/devil", but "/devil now" matches nothing.
    const QString token = query.mid(at).trimmed().toLower();
    const bool slash = query[at] == u'/';
    QStringList out;
    for (const QString& c : commands()) {
        // With "@" the command's "/" is swapped, so "@de" yields "@devil"; a lone "/" or "@"
        // matches every command.
        const QString candidate = slash ? c : u"@"_s + c.mid(1);
        if (candidate.toLower().startsWith(token) && !out.contains(candidate)) out << candidate;
    }
    return out;
}

QString ComposerSuggestions::prompt(const QString& query) {
    // The example shows the expected shape: three strings, each starting with the query.
    const QString example = u"\""_s + query + u" ...\""_s;
    return u"Give me exactly 3 short autocomplete suggestions for a chat message starting with: \""_s + query +
           u"\". Each suggestion must start with the exact input text. Return ONLY a JSON array of 3 strings, no "
           "markdown, no explanation. Example: ["_s +
           example + u","_s + example + u","_s + example + u"]"_s;
}

QString ComposerSuggestions::extractJsonArray(const QString& text) {
    // The first "[" and the last "]" drop any prose around the array; for example, 'Here: ["a"]
    // ok' gives '["a"]'.
    const qsizetype open = text.indexOf(u'[');
    const qsizetype close = text.lastIndexOf(u']');
    if (open < 0 || close < 0 || close < open)
        throw kit::ErrorException(kit::Error{u"format"_s, u"No valid JSON array found"_s});
    return text.mid(open, close - open + 1);
}

QString ComposerSuggestions::applyChoice(const QString& text, const QString& suggestion, bool fromModel) {
    const qsizetype at = triggerOf(text);
    // A completion from the model begins with the whole text: it takes the whole text's place, also
    // when the text holds a "/" or "@" that matched no command ("and/or", an address).
    if (fromModel || at < 0) return suggestion + u' ';
    // For example, "hi /de" with "/devil" gives "hi /devil ".
    return text.left(at) + suggestion + u' ';
}

ComposerSuggestions::ComposerSuggestions(CustomChatBox* box, kit::TextController* controller)
    : QObject(box), _box(box), _controller(controller) {
    // Each edit restarts the debounce.
    connect(box, &CustomChatBox::textEdited, this, &ComposerSuggestions::onTextChanged);
    // Installed on the whole application so that eventFilter sees presses anywhere.
    qApp->installEventFilter(this);
}

ComposerSuggestions::~ComposerSuggestions() {
    // A pending debounce is cancelled so its callback does not fire after this object is gone.
    if (_timer) kit::clock().cancelTimer(_timer);
}

ComposerSuggestions* ComposerSuggestions::attach(CustomChatBox* box, kit::TextController* controller) {
    // Without a controller there is nothing to follow, so no object is made. Otherwise the box is
    // the parent and deletes it.
    return controller ? new ComposerSuggestions(box, controller) : nullptr;
}

void ComposerSuggestions::onTextChanged(const QString& text) {
    // Any pending fetch is dropped, so only the text present after a 500 ms pause is asked about.
    if (_timer) kit::clock().cancelTimer(_timer);
    _timer = 0;
    const QString query = text.trimmed();
    // Blank or whitespace-only text hides the panel without fetching.
    if (query.isEmpty()) {
        hide();
        return;
    }
    QPointer self(this);
    // The callback holds a QPointer because this object may be gone when it fires; the query is
    // copied in.
    _timer = kit::clock().startTimer(kDebounceMs, [self, query] {
        if (!self) return;
        self->_timer = 0;
        kit::detach(self->fetch(query));
    });
}

QCoro::Task<> ComposerSuggestions::fetch(QString query) {
    // Commands win: a matching command list is shown without asking the model.
    const QStringList matches = commandMatches(query);
    if (!matches.isEmpty()) {
        show(matches, false);
        co_return;
    }
    // Tells whether this object survived the await; members are read only after checking it.
    auto guard = kit::alive(this);
    try {
        // An emptied warmUp skips the warm-up call.
        if (warmUp()) warmUp()();
        const QString request = prompt(query);
        // A local copy is invoked, so the static model can be reassigned while the request is
        // pending.
        const auto ask = model();
        const std::optional<QString> answer = co_await ask(request);
        // No answer, or a destroyed object, ends quietly.
        if (!guard || !answer) co_return;
        QJsonParseError error{};
        // extractJsonArray throws when no brackets are found; that and a parse error end in the
        // catch below.
        const QJsonDocument doc = QJsonDocument::fromJson(extractJsonArray(*answer).toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw kit::ErrorException(kit::Error{u"format"_s, error.errorString()});
        if (!doc.isArray()) co_return;
        // Typing went on meanwhile: completions of an older text would replace what was typed since.
        if (!_controller || _controller->text().trimmed() != query) co_return;
        QStringList list;
        for (const QJsonValue& v : doc.array())
            list << (v.isString() ? v.toString() : QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
        show(list, true);
    } catch (...) {
        // Failures are only logged at debug level, and the panel stays as it was.
        qCDebug(lcSuggestions).noquote() << u"Error fetching suggestions: "_s + kit::Error::current().text();
    }
}

void ComposerSuggestions::show(QStringList list, bool fromModel) {
    // With the box or the controller gone, nothing changes and no signal is sent.
    if (!_box || !_controller) return;
    _list = std::move(list);
    _fromModel = fromModel;
    // An empty list counts as nothing to show and removes the panel.
    _shown = !_list.isEmpty();
    if (_shown) {
        QPointer self(this);
        // The panel gets the current text and a callback holding a QPointer, so a tap after this
        // object is gone does nothing.
        _box->setSuggestionPanel(new SuggestionPanel(_list, _controller->text(), AppTheme::isDark(), [self](const QString& s) {
            if (self) self->choose(s);
        }));
    } else {
        _box->setSuggestionPanel(nullptr);
    }
    // Sent on every show, even when the list did not change.
    Q_EMIT changed();
}

void ComposerSuggestions::hide() {
    // Already hidden with nothing listed: no signal.
    if (!_shown && _list.isEmpty()) return;
    _list.clear();
    _shown = false;
    if (_box) _box->setSuggestionPanel(nullptr);
    Q_EMIT changed();
}

void ComposerSuggestions::choose(const QString& suggestion) {
    if (!_controller) return;
    // The mode comes from the last show: a command replaces the text from the trigger on, and a
    // model completion replaces all of it.
    const QString text = applyChoice(_controller->text(), suggestion, _fromModel);
    // Cancelled before and after setText, so neither an older pending fetch nor any timer started
    // while the text is set can run.
    if (_timer) kit::clock().cancelTimer(_timer);
    _timer = 0;
    _controller->setText(text);
    if (_timer) kit::clock().cancelTimer(_timer);   // the new text asks for nothing
    _timer = 0;
    if (_box) {
        QTextCursor cursor = _box->textField()->textCursor();
        cursor.movePosition(QTextCursor::End);
        _box->textField()->setTextCursor(cursor);
        // The choice ends in the field, ready for more typing.
        _box->textField()->setFocus(Qt::OtherFocusReason);
    }
    // Hidden last, after the text, cursor and focus are in place.
    hide();
}

bool ComposerSuggestions::eventFilter(QObject* watched, QEvent* event) {
    // A tap outside the composer hides the panel; the tap still goes where it was aimed.
    if (_shown && event->type() == QEvent::MouseButtonPress && _box && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // A press on the box or on anything inside it keeps the panel open.
        if (w != _box && !_box->isAncestorOf(w)) hide();
    }
    return false;
}
