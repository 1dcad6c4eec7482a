// A text shared between a field and whoever owns it: the field shows and edits it, the owner reads,
// sets and listens to it.
#pragma once

#include <QObject>
#include <QString>

namespace kit {

class TextController : public QObject {
    Q_OBJECT
public:
    explicit TextController(QString text = {}, QObject* parent = nullptr) : QObject(parent), _text(std::move(text)) {}

    const QString& text() const { return _text; }
    void setText(const QString& text) {
        if (text == _text) return;
        _text = text;
        Q_EMIT textChanged(_text);
    }
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString _text;
};

}  // namespace kit
