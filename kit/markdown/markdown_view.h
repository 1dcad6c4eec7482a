// Shows Markdown with TeX math, natively drawn: selectable and copyable text, links and
// pictures through callbacks, height for a given width so it can sit in a scrolling list.
// Pictures are cached network pictures (http and https only) placed over the text where the
// layout leaves room for them: a spinner while they load, the picture with rounded corners,
// or a broken-picture mark.
// A finished text is parsed and laid out once (setMarkdown); a streamed one grows with
// appendMarkdown or setMarkdown of a longer text, and only its last blocks are redone.
#pragma once

#include "kit/markdown/markdown_document.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <vector>

namespace kit {

class CachedNetworkImage;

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

    QString selectedText() const { return m_doc.selectedText(); }
    void selectAll();
    void copy() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The height at `width` guessed from the text alone, without laying anything out.
    int estimatedHeightForWidth(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    const MarkdownDocument& document() const { return m_doc; }
    // The picture views, in text order.
    const std::vector<CachedNetworkImage*>& pictureViews() const { return m_pictureViews; }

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
    void syncPictures();
    CachedNetworkImage* makePictureView();
    void pictureStateChanged(CachedNetworkImage* view);
    MarkdownDocument::PictureState pictureState(const QString& url) const;

    mutable MarkdownDocument m_doc;
    UrlHandler m_onLink, m_onPicture;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_dragged = false;
    MarkdownDocument::Position m_anchor;
    std::vector<CachedNetworkImage*> m_pictureViews;
    QHash<QString, MarkdownDocument::PictureState> m_pictureStates;   // as the picture views found them
    bool m_syncing = false;
    bool m_picturesChanged = false;
};

}  // namespace kit
