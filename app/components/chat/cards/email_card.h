// The card of an e-mail an answer composed: subject and recipient in a tinted header, the body in
// paragraphs, and a pill that copies the body.
#pragma once

#include "utils/email_text.h"

#include <QWidget>

class QAbstractButton;

class EmailCard : public QWidget {
    Q_OBJECT
public:
    EmailCard(const QString& text, bool dark, QWidget* parent = nullptr);
    const EmailText& email() const { return _email; }
    QAbstractButton* copyButton() const { return _copy; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EmailText _email;
    bool _dark;
    QWidget* _header;
    QAbstractButton* _copy;
};
