// A global rewrite: every match of a pattern, left to right and without overlap, is replaced by
// what `emit` writes; the text between matches goes through `gap` (copied as it is by default).
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

struct RewriteRule {
    using Emit = void (*)(const QRegularExpressionMatch& match, QString& out);
    using Gap = void (*)(QStringView text, QString& out);

    QRegularExpression pattern;
    Emit emit = nullptr;
    Gap gap = nullptr;   // null: copy unchanged

    QString apply(const QString& text) const;
    void appendGap(QStringView text, QString& out) const {
        if (gap) gap(text, out); else out += text;
    }
};
