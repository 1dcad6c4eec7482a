// The home page's six prompt chips in a wrapping row at most 680 wide.
#pragma once

#include <QWidget>

class Suggestions : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 680;
    static constexpr int kGap = 10;

    // labels: the chips' texts in the current language, in the chips' order.
    Suggestions(const QStringList& labels, bool isDark, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QList<QWidget*> chips() const { return _chips; }

Q_SIGNALS:
    // The chip at index was tapped.
    void chipTapped(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int layoutChips(int width, bool apply) const;
    QList<QWidget*> _chips;
};
