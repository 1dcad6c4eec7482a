// The guest card at the foot of the side bar: an invitation to create an account.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

class AnonymousUser : public QWidget {
    Q_OBJECT
public:
    explicit AnonymousUser(QWidget* parent = nullptr);

    // The panel's size for a window of windowSize inside a column availableWidth wide: 70 % of the
    // window's width and 23 % of its height, but never wider than the column it sits in.
    static QSize panelSize(QSize windowSize, int availableWidth);
    static QSize buttonSize(QSize windowSize, int panelWidth);

    QPushButton* createAccountButton() const { return _button; }

Q_SIGNALS:
    void createAccountRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();

    QLabel* _picture;
    QLabel* _text;
    QPushButton* _button;
};
