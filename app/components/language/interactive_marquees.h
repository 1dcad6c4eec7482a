// Endless rows of language chips that drift sideways (every other row the other way): a press pauses
// a row, a tap on a chip reports its language. The chips are drawn, not made as widgets, so a row of
// a hundred turns costs the same as one. The settings page and the registration language step share the
// row; each draws its own chip.
//
// A drifting row is cheap: each chip is painted once into a small picture (two of them, half a pixel
// apart, so the 0.5-pixel steps stay smooth), and a tick only moves those pictures and repaints its
// own row. All running rows share one 20 ms tick; a hidden row leaves it.
#pragma once

#include "kit/async/animation.h"
#include "kit/async/clock.h"
#include "models/language_model.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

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
    // A chip changes its box (fill, border, shadow) in 200 ms; the settings chip grows to 1.02 in 100 ms.
    static constexpr int kBoxMs = 200;
    static constexpr int kScaleMs = 100;
    static constexpr double kSelectedScale = 1.02;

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
    // Whether the row takes part in the shared tick (shown, not yet removed).
    bool isRunning() const;
    const QList<LanguageModel>& languages() const { return _languages; }
    // The language whose chip is drawn at x, or -1.
    int languageAt(double x) const;
    // Where (in the row's own coordinates) the chip of language index is drawn first, or an empty rect.
    QRect chipRect(int index) const;
    // Where the chip that says `name` is drawn in full, or an empty rect: the row draws its chips
    // itself, so whatever aims at one by its text (a scripted pointer) asks the row.
    Q_INVOKABLE QRect rectOfText(const QString& name) const;
    // How far the chip of language index has gone towards its selected look: the box (0 plain, 1
    // selected, along its curve) and the scale (1 to 1.02; always 1 for the registration chip).
    double chipBox(int index) const;
    double chipScale(int index) const;

    // Moves the row one step, as its tick does (wrapping as it does).
    void tick();

Q_SIGNALS:
    void tapped(const LanguageModel& language);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // A started row keeps the chips at its middle where they were: it grows or shrinks on both sides.
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct ChipMotion {
        std::unique_ptr<kit::Animation> box;
        std::unique_ptr<kit::Animation> scale;
    };

    bool selected(const LanguageModel& language) const;
    void measure();
    void dropPictures();
    double chipHeight() const { return _chip == Chip::Registration ? 32 : 36; }
    int pad(int index) const;
    int pictureTop() const;
    int pictureHeight() const;
    // The chip of index as a picture, in its settled look, drawn half a pixel to the right when phase is 1.
    const QPixmap& picture(int index, int phase);
    bool moving(int index) const;
    void paintChip(QPainter& p, int index, double x, double box, double scale) const;
    void paintSettingsChip(QPainter& p, const QRectF& box, const LanguageModel& language, bool on, double t,
                           double scale) const;
    void paintRegistrationChip(QPainter& p, const QRectF& box, const LanguageModel& language, double t) const;
    void animate(int index, bool on);

    Chip _chip;
    QList<LanguageModel> _languages;
    QList<LanguageModel> _selected;
    QList<bool> _on;          // whether each chip is selected
    QList<int> _widths;
    QList<int> _starts;       // where each chip starts within one turn
    double _period = 0;       // one turn of the row: every chip and its gap
    bool _backward;
    bool _paused = false;
    bool _started = false;
    double _offset = 0;
    double _pressX = 0;
    double _pressOffset = 0;
    bool _dragged = false;
    bool _dark = false;
    std::vector<std::array<QPixmap, 2>> _pictures;
    std::vector<ChipMotion> _motions;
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
