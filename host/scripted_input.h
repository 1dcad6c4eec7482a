// Input from a script, for tests that drive the real program in a process of its own. Off unless
// VORNIX_SCRIPTED_INPUT=stdin is in the environment; then each line on stdin is one command, done
// as a person would (clicks and keys sent to the widget on screen), and answered with one line on
// stdout: "ok[ TEXT]" when done, "missing COMMAND" when what it needs did not show in time.
//
//   click TEXT         clicks the shown widget (or open menu's entry) that says TEXT; "#NAME" is
//                      the widget of that object name
//   fill HINT<TAB>TEXT types TEXT into the empty text field whose hint is HINT
//   type TEXT          types TEXT into the focused widget
//   key NAME           presses Return, Enter, Escape or Tab in the focused widget
//   wait TEXT          waits until a shown widget says TEXT
//   gone TEXT          waits until no shown widget says TEXT
//   count TEXT         answers in how many places TEXT is shown (the innermost widgets saying it)
//   near TEXT<TAB>CLASS<TAB>NAME
//                      answers the text of the widget called NAME in the widget of class CLASS
//                      that holds the one saying TEXT, "ok" alone when it has none
//   status             answers the window's status line
//   clipboard          answers the clipboard's text
//   shot FILE          saves a picture of the program's window to FILE (PNG)
//
// A click or a field waits until its target has stayed the same for kSteadyMs (a page coming in
// replaces the one going out). "Says TEXT": a label's, button's or field's text (a field's hint while it is empty), or what a
// drawn control tells assistive technology; an entry a widget draws itself is found by asking the
// widget (an invokable `QRect rectOfText(QString)`).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QStringList>

class QSocketNotifier;
class QTimer;

// What a widget says to a person reading the screen: a label's, button's or field's text (a field's
// hint while it is empty), or what a control that draws its text itself tells assistive technology.
QString shownText(const QWidget* w);

class ScriptedInput : public QObject {
public:
    static void installIfAsked();
    // How long a command waits for what it needs to show.
    static constexpr int kPatienceMs = 15000;
    static constexpr int kSteadyMs = 300;

private:
    ScriptedInput();
    void readInput();
    void next();
    // Tries the current command once: false while what it needs has not shown yet.
    bool attempt();
    // Whether `target` has been the one aimed at for kSteadyMs.
    bool steady(QWidget* target);
    void answer(const QString& line);

    QSocketNotifier* _input = nullptr;
    QTimer* _retry = nullptr;
    QByteArray _pending;
    QStringList _commands;
    QString _current;
    qint64 _deadline = 0;
    QPointer<QWidget> _aimed;
    qint64 _aimedSince = 0;
};
