// The preview of a document card: the document's text in a scrolling panel under the card's header.
#pragma once

#include <QColor>
#include <QWidget>

class QTextEdit;

class TextPreviewDialog : public QWidget {
    Q_OBJECT
public:
    TextPreviewDialog(const QString& icon, QColor colour, const QString& title, const QString& text, bool dark,
                      QWidget* parent = nullptr);
    QString text() const;
    QSize sizeHint() const override { return QSize(4000, 4000); }   // as much as the dialog gives

    // Opens it over the window that holds context: 90 % of the window's width, 60 % of its height.
    static TextPreviewDialog* open(QWidget* context, const QString& icon, QColor colour, const QString& title,
                                   const QString& text, bool dark);

private:
    QTextEdit* _body;
};
