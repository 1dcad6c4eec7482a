/*
 * Drives the widgets from line commands read on standard input, when VORNIX_SCRIPTED_INPUT is
 * "stdin". readInput splits the input into lines queued in _commands. next moves one of them into
 * _current, sets a kPatienceMs deadline and starts _retry, which calls attempt every 50 ms. That
 * goes on until attempt returns true or the deadline passes, then the following command starts, so
 * commands run one at a time and in order. attempt finds widgets by their shown text, waits until
 * the target has stayed the same for kSteadyMs, and sends synthetic mouse and key events. Each
 * command prints exactly one answer line on stdout.
 */
#include "host/scripted_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

// A label showing a pixmap or movie says nothing. Text fields fall back to their placeholder while
// empty, and buttons fall back to their accessible name. Any other widget gives its accessible
// name only if no visible direct child shows text; for a row holding a visible label "Save", the
// row says nothing and the label says "Save".
QString shownText(const QWidget* w) {
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->pixmap().isNull() && !l->movie() ? l->text() : QString();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text().isEmpty() ? e->placeholderText() : e->text();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return e->toPlainText().isEmpty() ? e->placeholderText() : e->toPlainText();
    if (auto* e = qobject_cast<const QTextEdit*>(w)) return e->toPlainText().isEmpty() ? e->placeholderText() : e->toPlainText();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().isEmpty() ? b->accessibleName() : b->text();
    // A drawn control or row: what it says to assistive technology, when it draws its text itself
    // (an icon inside it, which says nothing, leaves the saying to it).
    bool hasShownChild = false;
    for (const QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        hasShownChild = hasShownChild || (c->isVisible() && !shownText(c).isEmpty());
    return hasShownChild ? QString() : w->accessibleName();
}

namespace {

// Only an empty field reports its placeholder, so "fill" never picks a field that already holds
// text.
QString placeholderOf(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text().isEmpty() ? e->placeholderText() : QString();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->toPlainText().isEmpty() ? e->placeholderText() : QString();
    if (auto* e = qobject_cast<const QTextEdit*>(w)) return e->toPlainText().isEmpty() ? e->placeholderText() : QString();
    return {};
}

// Every widget shown (also one scrolled out of view), those of pop-ups and dialogs last (they lie
// above the rest).
QList<QWidget*> shownWidgets() {
    QList<QWidget*> found;
    QList<QWidget*> windows = QApplication::topLevelWidgets();
    // Stable partition moves modal windows and menus to the end and keeps their order, so the
    // reverse walks in aimAt and saying see them first.
    std::stable_partition(windows.begin(), windows.end(), [](QWidget* w) { return !w->isModal() && !qobject_cast<QMenu*>(w); });
    for (QWidget* window : std::as_const(windows)) {
        if (!window->isVisible()) continue;
        found.append(window);
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->isVisible()) found.append(w);
    }
    return found;
}

// The widget a click on `w`'s middle reaches, when nothing else lies above it there.
QWidget* reachable(QWidget* w) {
    // Hit-tests the window at the widget's centre. The hit counts if it is the widget itself, a
    // descendant (which then gets the click) or an ancestor. An empty point counts only when the
    // widget is the window.
    QWidget* window = w->window();
    const QPoint middle = w->mapTo(window, w->rect().center());
    QWidget* hit = window->childAt(middle);
    if (!hit) return w == window ? w : nullptr;
    return hit == w || w->isAncestorOf(hit) || hit->isAncestorOf(w) ? hit : nullptr;
}

// Press and release are sent synchronously to the target, with no move events.
void clickAt(QWidget* target, QPoint local) {
    const QPointF global = target->mapToGlobal(QPointF(local));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Does nothing when no widget has focus.
void sendKey(int key, const QString& text) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused) return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(focused, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(focused, &release);
}

void typeText(const QString& text) {
    // Each character is sent as its own press and release with key code 0, carrying only the text.
    for (const QChar c : text) sendKey(0, QString(c));
}

// Where a click on what says `text` goes: a widget and a point in it.
struct Aim {
    QWidget* widget = nullptr;
    QPoint at;
};

// Order of search: actions of visible menus (with '&' stripped, so "&Quit" matches "Quit"), then
// widgets that can give a rectOfText(QString) rect, then exact trimmed text or "#objectName",
// topmost first.
std::optional<Aim> aimAt(const QString& text) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (!menu || !menu->isVisible()) continue;
        for (QAction* action : menu->actions())
            if (action->isVisible() && action->isEnabled() && action->text().remove(u'&') == text)
                return Aim{menu, menu->actionGeometry(action).center()};
    }
    const QList<QWidget*> shown = shownWidgets();
    // A widget that draws its entries itself says where the one with this text is.
    for (QWidget* w : shown) {
        QRect entry;
        // Needs the exact invokable signature. A failed call or an empty rect means that widget
        // has no entry with this text.
        if (w->metaObject()->indexOfMethod("rectOfText(QString)") < 0 ||
            !QMetaObject::invokeMethod(w, "rectOfText", Q_RETURN_ARG(QRect, entry), Q_ARG(QString, text)) || entry.isEmpty())
            continue;
        return Aim{w, entry.center()};
    }
    // For example "#saveButton" matches a widget whose object name is "saveButton".
    const bool byName = text.startsWith(u'#');
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if (!(*it)->isEnabled() || (byName ? u'#' + (*it)->objectName() : shownText(*it).trimmed()) != text) continue;
        if (QWidget* target = reachable(*it))
            return Aim{target, target->mapFrom((*it)->window(), (*it)->mapTo((*it)->window(), (*it)->rect().center()))};
    }
    return std::nullopt;
}

// A widget that says `text` but lies outside its scroll area's view is scrolled into it, as a person
// would before clicking; true when one was.
bool scrollToText(const QString& text) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // An empty visible region means the widget is wholly clipped, for instance scrolled
            // out of its area.
            if (!w->isVisible() || !w->visibleRegion().isEmpty() || shownText(w).trimmed() != text) continue;
            // Only the nearest enclosing scroll area scrolls, and only for the first such widget.
            // The caller still returns false, so the next retry aims again.
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(p)) {
                    area->ensureWidgetVisible(w);
                    return true;
                }
        }
    }
    return false;
}

QWidget* saying(const QString& text) {
    const QList<QWidget*> shown = shownWidgets();
    // Topmost first, and matching a substring, unlike the exact match in aimAt.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it)
        if (shownText(*it).contains(text)) return *it;
    return nullptr;
}

}  // namespace

void ScriptedInput::installIfAsked() {
    if (qEnvironmentVariable("VORNIX_SCRIPTED_INPUT") != u"stdin"_s) return;
    // Given the application as parent in its constructor, so no pointer is kept here.
    new ScriptedInput();
}

ScriptedInput::ScriptedInput() : QObject(QCoreApplication::instance()) {
    _input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(_input, &QSocketNotifier::activated, this, &ScriptedInput::readInput);
    _retry = new QTimer(this);
    _retry->setSingleShot(true);
    _retry->setInterval(50);
    connect(_retry, &QTimer::timeout, this, [this] {
        if (attempt()) {
            _current.clear();
            next();
        } else if (QDateTime::currentMSecsSinceEpoch() > _deadline) {
            answer(u"missing "_s + _current);
            _current.clear();
            next();
        } else {
            _retry->start();
        }
    });
}

void ScriptedInput::readInput() {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input or a read error disables the notifier, so it does not keep firing on a closed
    // stdin.
    if (n <= 0) {
        _input->setEnabled(false);  // the script has ended; the program goes on
        return;
    }
    _pending.append(buffer, n);
    // An incomplete last line waits in _pending for its newline. A '\r' before the newline is kept
    // in the command.
    for (qsizetype end = _pending.indexOf('\n'); end >= 0; end = _pending.indexOf('\n')) {
        _commands.append(QString::fromUtf8(_pending.left(end)));
        _pending.remove(0, end + 1);
    }
    next();
}

void ScriptedInput::next() {
    // Returns while a command is still running, so new input only queues.
    if (!_current.isEmpty() || _commands.isEmpty()) return;
    // Cleared so the steadiness wait starts over for each command.
    _aimed = nullptr;
    _current = _commands.takeFirst();
    _deadline = QDateTime::currentMSecsSinceEpoch() + kPatienceMs;
    // Zero delay: the first attempt runs on the next pass of the event loop.
    _retry->start(0);
}

bool ScriptedInput::steady(QWidget* target) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Any change of target restarts the clock, so a click waits until the same widget has been
    // aimed at for kSteadyMs in a row.
    if (target != _aimed) {
        _aimed = target;
        _aimedSince = now;
    }
    return now - _aimedSince >= kSteadyMs;
}

bool ScriptedInput::attempt() {
    // "fill Email\tme@x" gives verb "fill", first "Email" and second "me@x". The rest keeps
    // everything after the first space.
    const QString verb = _current.section(u' ', 0, 0);
    const QString rest = _current.section(u' ', 1);
    const QString first = rest.section(u'\t', 0, 0);
    const QString second = rest.section(u'\t', 1);
    if (verb == u"click"_s) {
        const std::optional<Aim> aim = aimAt(rest);
        if (!aim) {
            scrollToText(rest);
            return false;
        }
        if (!steady(aim->widget)) return false;
        clickAt(aim->widget, aim->at);
        answer(u"ok"_s);
    } else if (verb == u"fill"_s) {
        QWidget* field = nullptr;
        // The last match in shown order, so the topmost field, wins.
        for (QWidget* w : shownWidgets())
            if (w->isEnabled() && placeholderOf(w) == first) field = w;
        if (!field || !reachable(field) || !steady(field)) return false;
        clickAt(field, field->rect().center());
        // Focus is set explicitly after the click so the typed keys reach the field even if the
        // click gave it none.
        field->setFocus(Qt::MouseFocusReason);
        typeText(second);
        answer(u"ok"_s);
    } else if (verb == u"type"_s) {
        if (!QApplication::focusWidget()) return false;
        typeText(rest);
        answer(u"ok"_s);
    } else if (verb == u"key"_s) {
        static const QMap<QString, std::pair<int, QString>> keys{{u"Return"_s, {Qt::Key_Return, u"\r"_s}},
                                                                 {u"Enter"_s, {Qt::Key_Enter, u"\r"_s}},
                                                                 {u"Escape"_s, {Qt::Key_Escape, QString()}},
                                                                 {u"Tab"_s, {Qt::Key_Tab, u"\t"_s}}};
        // Unknown key names are never answered here and end as "missing" at the deadline.
        if (!keys.contains(rest) || !QApplication::focusWidget()) return false;
        sendKey(keys[rest].first, keys[rest].second);
        answer(u"ok"_s);
    } else if (verb == u"wait"_s) {
        if (!saying(rest)) return false;
        answer(u"ok"_s);
    } else if (verb == u"count"_s) {
        // Each place it is shown once: the innermost widgets that say it.
        const QList<QWidget*> shown = shownWidgets();
        qsizetype n = 0;
        for (QWidget* w : shown)
            n += shownText(w).contains(rest) && std::none_of(shown.begin(), shown.end(), [&](QWidget* inner) {
                     return inner != w && w->isAncestorOf(inner) && shownText(inner).contains(rest);
                 });
        answer(u"ok "_s + QString::number(n));
    } else if (verb == u"gone"_s) {
        if (saying(rest)) return false;
        answer(u"ok"_s);
    } else if (verb == u"near"_s) {
        QWidget* w = saying(first);
        if (!w) return false;
        const QByteArray kind = second.section(u'\t', 0, 0).toLatin1();
        const QString name = second.section(u'\t', 1);
        QWidget* item = w;
        while (item && !item->inherits(kind.constData())) item = item->parentWidget();
        QWidget* beside = item ? item->findChild<QWidget*>(name) : nullptr;
        answer(beside && beside->isVisible() ? u"ok "_s + shownText(beside) : u"ok"_s);
    } else if (verb == u"status"_s) {
        QString line;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* bar = window->findChild<QStatusBar*>(); bar && bar->isVisible()) line = bar->currentMessage();
        answer(line.isEmpty() ? u"ok"_s : u"ok "_s + line);
    } else if (verb == u"shot"_s) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow*>(window) && window->isVisible()) window->grab().save(rest);
        answer(u"ok"_s);
    } else if (verb == u"clipboard"_s) {
        answer(u"ok "_s + QGuiApplication::clipboard()->text());
    } else {
        answer(u"unknown "_s + _current);
    }
    return true;
}

void ScriptedInput::answer(const QString& line) {
    QString text = line;
    // Newlines become spaces so each answer stays one line; the flush lets the reader see it at
    // once.
    text.replace(u'\n', u' ');
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}
