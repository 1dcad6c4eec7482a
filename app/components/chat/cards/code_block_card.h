// The card of a code block: the language over a near-black panel of the code, which scrolls
// sideways (lines are not wrapped), and a copy button that says "copied" for two seconds.
#pragma once

#include "kit/async/clock.h"

#include <QWidget>

class QAbstractButton;

class QScrollArea;
namespace card_look {
class PillButton;
}

class CodeBlockCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCopiedMs = 2000;

    CodeBlockCard(QString code, const QString& language, bool dark, QWidget* parent = nullptr);
    ~CodeBlockCard() override;

    QString label() const { return _label; }
    bool isCopied() const { return _copied; }
    QAbstractButton* copyButton() const;
    QScrollArea* scrollArea() const { return _scroll; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void copy();
    void setCopied(bool copied);

    QString _code, _label;
    bool _dark;
    bool _copied = false;
    kit::Clock::TimerId _reset = 0;
    card_look::PillButton* _copy;
    QWidget* _view;
    QScrollArea* _scroll;
};
