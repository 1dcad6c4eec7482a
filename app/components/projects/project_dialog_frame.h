// The frame of the project dialogs: a heading with a close control, a line of explanation and the
// dialog's own content, in the look of the window (light or dark).
#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;
class CustomButton;

class ProjectDialogFrame : public QWidget {
    Q_OBJECT
public:
    ProjectDialogFrame(const QString& heading, const QString& subtitle, bool isDark, QWidget* parent = nullptr);

    QVBoxLayout* content() const { return _content; }
    QLabel* subtitleLabel() const { return _subtitle; }
    QWidget* closeControl() const { return _close; }
    bool isDark() const { return _dark; }

    // The colours of text, quiet text, lines and fields in this look.
    QString textColor() const;
    QString mutedColor() const;
    QString lineColor() const;
    QString fieldStyle() const;

    // A filled primary button (blue, or red for a deletion) and an outlined secondary one.
    CustomButton* primaryButton(const QString& label, bool danger = false);
    CustomButton* secondaryButton(const QString& label);

private:
    bool _dark;
    QLabel* _subtitle;
    QWidget* _close;
    QVBoxLayout* _content;
};
