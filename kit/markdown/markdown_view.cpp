#include "kit/markdown/markdown_view.h"

#include "kit/widgets/cached_network_image.h"
#include "kit/widgets/network_image_cache.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

namespace kit {

MarkdownView::MarkdownView(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_doc.setPictureStates([this](const QString& url) { return pictureState(url); });
}

MarkdownDocument::PictureState MarkdownView::pictureState(const QString& url) const {
    using Kind = MarkdownDocument::PictureState::Kind;
    // Only network pictures are shown: an answer must not make the view read files of this device.
    if (!isNetworkAddress(url.trimmed())) return {Kind::Failed, {}};
    if (auto it = m_pictureStates.constFind(url); it != m_pictureStates.cend()) return *it;
    // Already in memory (shown elsewhere before): its size is known before its view exists.
    if (const QImage cached = NetworkImageCache::instance().cachedImage(url.trimmed()); !cached.isNull())
        return {Kind::Ready, cached.size()};
    return {};
}

CachedNetworkImage* MarkdownView::makePictureView() {
    auto* view = new CachedNetworkImage(this);
    view->setFit(CachedNetworkImage::Fit::Contain);
    view->setRadius(12);
    view->setPlaceholder(CachedNetworkImage::Placeholder::Spinner);
    view->setSpinnerColor(m_doc.style().link);
    view->setErrorLook(Qt::transparent, m_doc.style().error, 40);
    view->setClickable(true);
    connect(view, &CachedNetworkImage::clicked, this, [this, view] {
        if (m_onPicture) m_onPicture(view->property("markdownUrl").toString());
    });
    connect(view, &CachedNetworkImage::stateChanged, this, [this, view] { pictureStateChanged(view); });
    return view;
}

void MarkdownView::pictureStateChanged(CachedNetworkImage* view) {
    using Kind = MarkdownDocument::PictureState::Kind;
    const QString url = view->property("markdownUrl").toString();
    MarkdownDocument::PictureState state;
    switch (view->state()) {
    case CachedNetworkImage::State::Ready: state = {Kind::Ready, view->image().size()}; break;
    case CachedNetworkImage::State::Failed: state = {Kind::Failed, {}}; break;
    default: return;
    }
    const auto known = m_pictureStates.constFind(url);
    if (known != m_pictureStates.cend() && known->kind == state.kind && known->size == state.size) return;
    m_pictureStates.insert(url, state);
    // The picture takes a different room now: lay out again (not while placing the views).
    m_picturesChanged = true;
    if (!m_syncing) {
        m_picturesChanged = false;
        m_doc.invalidatePictures();
        changed();
    }
}

void MarkdownView::syncPictures() {
    if (m_syncing || (m_doc.pictureCount() == 0 && m_pictureViews.empty()) || width() <= 0) return;
    m_syncing = true;
    m_doc.layout(width());
    const std::vector<MarkdownDocument::PicturePlace> places = m_doc.picturePlaces();
    // The views are matched to the pictures in text order: a picture that stays where it was (a
    // streamed text grows after it) keeps its view and does not load again.
    for (size_t i = 0; i < places.size(); ++i) {
        if (i == m_pictureViews.size()) m_pictureViews.push_back(makePictureView());
        CachedNetworkImage* view = m_pictureViews[i];
        const QString& url = places[i].url;
        if (view->property("markdownUrl").toString() != url || view->state() == CachedNetworkImage::State::Empty) {
            view->setProperty("markdownUrl", url);
            view->setSource(isNetworkAddress(url.trimmed()) ? url.trimmed() : QString());
        }
        const QRectF& r = places[i].rect;
        view->setGeometry(QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height())));
        view->show();
    }
    while (m_pictureViews.size() > places.size()) {
        delete m_pictureViews.back();
        m_pictureViews.pop_back();
    }
    m_syncing = false;
    if (m_picturesChanged) {
        m_picturesChanged = false;
        m_doc.invalidatePictures();
        changed();
    }
}

void MarkdownView::changed() {
    updateGeometry();
    update();
    syncPictures();
    Q_EMIT contentChanged();
}

void MarkdownView::setMarkdown(const QString& text) {
    if (text == m_doc.markdown()) return;
    m_doc.setMarkdown(text);
    changed();
}

void MarkdownView::appendMarkdown(const QString& more) {
    if (more.isEmpty()) return;
    m_doc.append(more);
    changed();
}

void MarkdownView::setMarkdownStyle(const MarkdownStyle& style) {
    m_doc.setStyle(style);
    for (CachedNetworkImage* view : m_pictureViews) {
        view->setSpinnerColor(style.link);
        view->setErrorLook(Qt::transparent, style.error, 40);
    }
    changed();
}

int MarkdownView::heightForWidth(int width) const { return int(std::ceil(m_doc.layout(width))); }

int MarkdownView::estimatedHeightForWidth(int width) const {
    return int(std::ceil(MarkdownDocument::estimateHeight(m_doc.markdown(), m_doc.style(), width)));
}

QSize MarkdownView::sizeHint() const {
    // The size at the width it was last laid out at. Before any layout there is no width to go
    // by, and laying out at a guessed one would only be thrown away: the layouts that hold this
    // view ask heightForWidth with the real width.
    if (m_doc.layoutWidth() > 0) return {int(m_doc.layoutWidth()), int(std::ceil(m_doc.layout(m_doc.layoutWidth())))};
    return {480, 0};
}

QSize MarkdownView::minimumSizeHint() const { return {40, 0}; }

void MarkdownView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_doc.layout(width());
    syncPictures();
}

void MarkdownView::paintEvent(QPaintEvent* event) {
    m_doc.layout(width());
    // What comes into view is laid out exactly now; when that moves the text below it (or places
    // pictures), the holders hear of it once this paint is over.
    const int estimated = m_doc.estimatedChunks();
    const bool moved = m_doc.layoutRange(event->rect().top(), event->rect().bottom());
    if (moved || (m_doc.pictureCount() > 0 && m_doc.estimatedChunks() != estimated))
        QMetaObject::invokeMethod(this, &MarkdownView::changed, Qt::QueuedConnection);
    QPainter p(this);
    m_doc.paint(p, event->rect());
}

void MarkdownView::selectAll() {
    const qreal height = m_doc.height();
    m_doc.selectAll();   // lays out what was only estimated: every unit is selected
    if (m_doc.height() != height) changed();
    update();
}

void MarkdownView::copy() const {
    const QString text = m_doc.hasSelection() ? m_doc.selectedText() : QString();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void MarkdownView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragged = false;
    m_pressPos = event->position().toPoint();
    m_anchor = m_doc.hitTest(event->position()).position;
    m_doc.clearSelection();
    update();
}

void MarkdownView::mouseMoveEvent(QMouseEvent* event) {
    const auto hit = m_doc.hitTest(event->position());
    if (m_pressed) {
        if ((event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
            m_dragged = true;
        if (m_dragged) {
            m_doc.setSelection(m_anchor, hit.position);
            update();
        }
        return;
    }
    setCursor(!hit.link.isEmpty() || !hit.picture.isEmpty() ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void MarkdownView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    if (m_dragged) return;
    const auto hit = m_doc.hitTest(event->position());
    if (!hit.picture.isEmpty()) {
        if (m_onPicture) m_onPicture(hit.picture);
    } else if (!hit.link.isEmpty()) {
        if (m_onLink) m_onLink(hit.link);
    }
}

void MarkdownView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MarkdownView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("Copy"), this, [this] { copy(); });
    copyAction->setEnabled(m_doc.hasSelection());
    menu.addAction(tr("Select All"), this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}

}  // namespace kit
