// Stands in the message list while an answer is awaited: a turning icon, a changing title and a
// changing line of progress text (or the screen's own progress text).
#pragma once

#include "kit/async/animation.h"
#include "kit/async/clock.h"

#include <QWidget>
#include <functional>

class VornThinkingLoader : public QWidget {
    Q_OBJECT
public:
    // `random(n)`: a number below n; the default is the process's unseeded generator.
    using Random = std::function<quint32(quint32 bound)>;

    VornThinkingLoader(QString subtext, bool isDark, QWidget* parent = nullptr, Random random = {});

    static const QStringList& titleIds();     // 15
    static const QStringList& messageIds();   // 20
    // "vornix_digging_for_answers" -> "Digging For Answers"
    static QString formatId(const QString& id);
    // "Vornix " + the formatted title + "..."
    static QString formatTitle(const QString& id);

    QString title() const { return m_title; }
    QString line() const;        // the text under the title
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A new title every few seconds, only while the loader can be seen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static constexpr int kDrawMs = 2500;
    void draw();

    QString m_subtext;
    bool m_dark;
    Random m_random;
    QString m_title, m_message;
    QString m_shownLine, m_previousLine;
    kit::Animation m_rotation, m_fade;
    kit::Timer m_timer;
};
