// The AI preferences page: persona, answer length, tone from casual to formal, cultural-focus topics
// and three switches. Every choice is written to the profile at once; there is no save button.
#pragma once

#include "kit/async/animation.h"
#include "models/cultural_focus.h"

#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class SettingsSkeleton;
class SettingsSwitch;

// A pressable option (pill or chip): shrinks to 96 % while pressed, reports on release.
class PreferencePill : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPressMs = 100;
    PreferencePill(QString icon, QString label, bool selected, bool checkBox, QWidget* parent = nullptr);
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    void setDark(bool dark);
    double scale() const { return 1.0 - 0.04 * _press.curved(); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString _icon;
    QString _label;
    bool _selected;
    bool _checkBox;   // a check box (topics) rather than a round mark (persona, length)
    bool _dark = false;
    kit::Animation _press;
    kit::Animation _highlight;
};

// The tone track: a thumb at value / 100 of the width; drag updates, release and tap report.
class ToneSlider : public QWidget {
    Q_OBJECT
public:
    explicit ToneSlider(QWidget* parent = nullptr);
    int value() const { return _value; }
    void setValue(int value);
    void setDark(bool dark);
    // The whole-number tone at x of a track width wide, 0..100.
    static int valueAt(double x, double width);
    QSize sizeHint() const override { return {200, 28}; }

Q_SIGNALS:
    void dragged(int value);
    void released(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int _value = 50;
    bool _dark = false;
};

class AIPrefsSettings : public QWidget {
    Q_OBJECT
public:
    explicit AIPrefsSettings(QWidget* parent = nullptr);

    // The topics offered: the catalogue, or the built-in ones when it is empty.
    static QList<CulturalFocus> topics(const QList<CulturalFocus>& catalogue);
    // The list after a tap on topic: a selected one leaves in every form, another is appended by key.
    static QStringList toggledTopics(const QStringList& current, const CulturalFocus& topic);
    static bool topicSelected(const QStringList& current, const CulturalFocus& topic);

    bool isLoaded() const { return _loaded; }
    QString persona() const { return _persona.value_or(QStringLiteral("balanced")); }
    int tone() const { return int(_tone.value_or(50)); }
    const QStringList& culturalFocus() const { return _culturalFocus; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void _updatePreference(const QString& key, const QVariant& value);
    void onProfile();
    void rebuild();
    void applyLook();
    QWidget* heading(const QString& key, QWidget* body);
    QWidget* toggleTile(const QString& titleKey, const QString& descKey, const QString& profileKey, bool value);

    bool _loaded = false;
    std::optional<QString> _persona;
    std::optional<QString> _length;
    std::optional<qint64> _tone;
    QStringList _culturalFocus;
    bool _sentimentAwareness = false;
    bool _continuousLearning = false;
    bool _predictiveTyping = false;
    bool _dark = false;

    QWidget* _body = nullptr;
    SettingsSkeleton* _skeleton;
    QList<QLabel*> _texts;
    QList<QLabel*> _muted;
};
