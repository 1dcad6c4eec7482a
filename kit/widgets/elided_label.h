// A one-line label that cuts its text with "…" to the width its layout gives it, with the whole
// text in its tool tip, so that a long translation never pushes its neighbours out of place.
#pragma once

#include <QLabel>

namespace kit {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return _full; }

    // Asks for the whole text, takes less without complaint.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QString _full;
};

// A tool tip for text that comes from outside (a name, a title, a file name): a tool tip reads text that
// looks like markup as rich text, so such text is handed over escaped and shows as written.
QString plainToolTip(const QString& text);

}  // namespace kit
