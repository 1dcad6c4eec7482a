// The consent dialog asked before the first message: a card with a shield, the title, the text and
// two buttons. Answers true only when the user agrees; a tap outside does not close it, and any other
// way of closing it counts as declining.
#pragma once

#include <QCoroTask>
#include <QAbstractButton>
#include <QWidget>

class ConsentCard : public QWidget {
    Q_OBJECT
public:
    explicit ConsentCard(bool isDark, QWidget* parent = nullptr);
    QAbstractButton* declineButton() const { return _decline; }
    QAbstractButton* acceptButton() const { return _accept; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void answered(bool accepted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _dark;
    QAbstractButton* _decline;
    QAbstractButton* _accept;
};

QCoro::Task<bool> showConsentDialog(QWidget* context, bool isDark);
