// Shows Markdown with TeX math, natively drawn: selectable and copyable text, links and
// pictures through callbacks, height for a given width so it can sit in a scrolling list.
// A finished text is parsed and laid out once (setMarkdown); a streamed one grows with
// appendMarkdown or setMarkdown of a longer text, and only its last blocks are redone.
#pragma once

#include "kit/markdown/markdown_document.h"

#include <QWidget>
#include <functional>

namespace kit {

class MarkdownView : public QWidget {
    Q_OBJECT
public:
    using UrlHandler = std::function<void(const QString& url)>;

    explicit MarkdownView(QWidget* parent = nullptr);

    void setMarkdown(const QString& text);
    void appendMarkdown(const QString& more);
    QString markdown() const { return m_doc.markdown(); }

    void setMarkdownStyle(const MarkdownStyle& style);
    const MarkdownStyle& markdownStyle() const { return m_doc.style(); }
    void setLinkHandler(UrlHandler handler) { m_onLink = std::move(handler); }
    void setPictureHandler(UrlHandler handler) { m_onPicture = std::move(handler); }
    void setPictureProvider(MarkdownPictureProvider* provider);

    QString selectedText() const { return m_doc.selectedText(); }
    void selectAll();
    void copy() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    const MarkdownDocument& document() const { return m_doc; }

Q_SIGNALS:
    // The text, its style or a picture changed: the height for a width may be different now.
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void changed();

    mutable MarkdownDocument m_doc;
    UrlHandler m_onLink, m_onPicture;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_dragged = false;
    MarkdownDocument::Position m_anchor;
};

}  // namespace kit
