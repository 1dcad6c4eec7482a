// Endless rows of language chips that drift sideways (every other row the other way): a press pauses
// a row, a tap on a chip reports its language. The chips are drawn, not made as widgets, so a row of
// a hundred turns costs the same as one. The settings page and the registration language step share the
// row; each draws its own chip.
#pragma once

#include "kit/async/clock.h"
#include "models/language_model.h"

#include <QList>
#include <QWidget>

#include <functional>

class QPainter;

class InteractiveMarqueeRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 20;
    static constexpr double kStep = 0.5;
    static constexpr int kRepeats = 100;
    static constexpr int kHeight = 52;
    static constexpr int kGap = 8;
    static constexpr int kRegistrationHeight = 40;

    // Settings: chips marked when a selected language has the same code. Registration: smaller pale
    // chips, marked only when the selection holds that very entry (a language offered in two sections
    // may be chosen in one and not the other).
    enum class Chip { Settings, Registration };

    InteractiveMarqueeRow(QList<LanguageModel> languages, QList<LanguageModel> selected, bool backward,
                          QWidget* parent = nullptr, Chip chip = Chip::Settings);
    ~InteractiveMarqueeRow() override;

    void setSelected(const QList<LanguageModel>& selected);
    double offset() const { return _offset; }
    double extent() const;
    bool isPaused() const { return _paused; }
    const QList<LanguageModel>& languages() const { return _languages; }
    // The language whose chip is drawn at x, or -1.
    int languageAt(double x) const;
    // Where (in the row's own coordinates) the chip of language index is drawn first, or an empty rect.
    QRect chipRect(int index) const;

Q_SIGNALS:
    void tapped(const LanguageModel& language);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void tick();
    void schedule();
    double period() const { return _period; }
    bool selected(const LanguageModel& language) const;
    void measure();
    double chipHeight() const { return _chip == Chip::Registration ? 32 : 36; }
    void paintRegistrationChip(QPainter& p, const QRectF& box, const LanguageModel& language, bool on) const;

    Chip _chip;
    QList<LanguageModel> _languages;
    QList<LanguageModel> _selected;
    QList<int> _widths;
    double _period = 0;   // one turn of the row: every chip and its gap
    bool _backward;
    bool _paused = false;
    bool _started = false;
    double _offset = 0;
    double _pressX = 0;
    double _pressOffset = 0;
    bool _dragged = false;
    bool _dark = false;
    kit::Timer _timer;
};

class InteractiveMarquees : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 4;
    static constexpr int kRowGap = 12;

    explicit InteractiveMarquees(QWidget* parent = nullptr);
    void setLanguages(const QList<LanguageModel>& languages, const QList<LanguageModel>& selected);
    QList<InteractiveMarqueeRow*> rows() const { return _rows; }

    // n items cut into at most maxRows rows of equal length (the last may be shorter): the row lengths.
    static QList<int> _getChunks(int n, int maxRows);

Q_SIGNALS:
    void tapped(const LanguageModel& language);

private:
    QList<InteractiveMarqueeRow*> _rows;
    QList<LanguageModel> _languages;
};
