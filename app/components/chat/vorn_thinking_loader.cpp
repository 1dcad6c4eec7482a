/*
 * Shows a spinning icon over a changing title and line of text. Each call to draw picks a random
 * title and message, cross-fades the line when its text changes, and schedules the next draw
 * kDrawMs later; showing restarts that timer and hiding stops it. The rotation repeats every two
 * seconds and the fade lasts 300 ms; paintEvent reads both values on each update. The random
 * source can be injected so tests get fixed picks.
 */
#include "components/chat/vorn_thinking_loader.h"

#include "kit/widgets/layout_direction.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {
constexpr int kTopMargin = 4, kBottomMargin = 16, kIcon = 16, kIconGap = 8, kLineGap = 4;
constexpr double kTitleSize = 14.5, kLineSize = 12;

QFont pixelFont(double px, int weight) {
    QFont f;
    f.setPixelSize(qRound(px));
    f.setWeight(QFont::Weight(weight));
    return f;
}
}  // namespace

const QStringList& VornThinkingLoader::titleIds() {
    static const QStringList ids = {
        u"vornix_searching_roots"_s,      u"vornix_searching_deeper"_s,    u"vornix_tracing_connections"_s,
        u"vornix_exploring_branches"_s,   u"vornix_uncovering_patterns"_s, u"vornix_reading_the_forest"_s,
        u"vornix_following_the_trail"_s,  u"vornix_mapping_insights"_s,    u"vornix_digging_for_answers"_s,
        u"vornix_linking_ideas"_s,        u"vornix_scanning_memories"_s,   u"vornix_decoding_context"_s,
        u"vornix_growing_response"_s,     u"vornix_consulting_the_roots"_s, u"vornix_finding_hidden_paths"_s};
    return ids;
}

const QStringList& VornThinkingLoader::messageIds() {
    static const QStringList ids = {
        u"gathering_information"_s,   u"thinking"_s,          u"fine_tuning_response"_s,
        u"analyzing_context"_s,       u"cross_referencing_sources"_s, u"connecting_the_dots"_s,
        u"organizing_thoughts"_s,     u"building_response"_s, u"refining_answer"_s,
        u"checking_details"_s,        u"understanding_intent"_s, u"searching_for_clarity"_s,
        u"assembling_insights"_s,     u"reviewing_relevant_information"_s, u"processing_request"_s,
        u"preparing_best_response"_s, u"synthesizing_information"_s, u"evaluating_possibilities"_s,
        u"creating_clear_answer"_s,   u"almost_ready"_s};
    return ids;
}

QString VornThinkingLoader::formatId(const QString& id) {
    // Drops the 7-character "vornix_" prefix when present.
    QString s = id.startsWith(u"vornix_"_s) ? id.mid(7) : id;
    s.replace(u'_', u' ');
    QStringList words = s.split(u' ');
    for (QString& w : words)
        if (!w.isEmpty()) w[0] = w[0].toUpper();
    return words.join(u' ');
}

// E.g. "vornix_linking_ideas" gives "Vornix Linking Ideas...".
QString VornThinkingLoader::formatTitle(const QString& id) { return u"Vornix "_s + formatId(id) + u"..."_s; }

VornThinkingLoader::VornThinkingLoader(QString subtext, bool isDark, QWidget* parent, Random random)
    : QWidget(parent), m_subtext(std::move(subtext)), m_dark(isDark), m_random(std::move(random)),
      m_rotation(this), m_fade(this) {
    if (!m_random) m_random = [](quint32 bound) { return QRandomGenerator::global()->bounded(bound); };
    m_rotation.setDuration(2000);
    m_rotation.setRepeating(true);
    connect(&m_rotation, &kit::Animation::valueChanged, this, qOverload<>(&QWidget::update));
    m_rotation.runOnlyWhileSeen(this);  // turns only while it can be seen
    m_rotation.forward();
    m_fade.setDuration(300);
    // The fade starts complete, so the first line shows fully with no cross-fade.
    m_fade.setValue(1);
    connect(&m_fade, &kit::Animation::valueChanged, this, qOverload<>(&QWidget::update));
    // Picks the first title and message and arms the timer before the loader is ever shown.
    draw();
    m_shownLine = line();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString VornThinkingLoader::line() const {
    // A subtext containing "response" in any case gives way to the random message, e.g. "Preparing
    // response" is replaced.
    if (!m_subtext.isEmpty() && !m_subtext.contains(u"response"_s, Qt::CaseInsensitive)) return m_subtext;
    return formatId(m_message);
}

void VornThinkingLoader::draw() {
    // One state change: a new title and a new message together.
    m_title = titleIds()[int(m_random(quint32(titleIds().size())))];
    m_message = messageIds()[int(m_random(quint32(messageIds().size())))];
    const QString next = line();
    // Fades only when a line was shown before and the text differs, so a fixed subtext never
    // fades.
    if (!m_shownLine.isEmpty() && next != m_shownLine) {
        m_previousLine = m_shownLine;
        m_fade.setValue(0);
        m_fade.forward();
    }
    m_shownLine = next;
    // A longer line asks its layout for more room (the title's room is kept for the longest one).
    updateGeometry();
    update();
    m_timer.start(kDrawMs, [this] { draw(); });
}

void VornThinkingLoader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Starts only when idle, so showing an already-shown loader keeps its cadence.
    if (!m_timer.isActive()) m_timer.start(kDrawMs, [this] { draw(); });
}

void VornThinkingLoader::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}

QSize VornThinkingLoader::sizeHint() const {
    const QFontMetricsF title(pixelFont(kTitleSize, 600)), small(pixelFont(kLineSize, 400));
    // Height: 4 + max(16, title height) + 4 + line height + 16.
    const qreal h = kTopMargin + std::max<qreal>(kIcon, title.height()) + kLineGap + small.height() + kBottomMargin;
    // As wide as the longest title: the title changes every few seconds and must never be cut, nor
    // make the loader jump.
    qreal widest = 0;
    for (const QString& id : titleIds()) widest = std::max(widest, title.horizontalAdvance(formatTitle(id)));
    // 16 for the icon, 8 for the gap, the widest title and 8 of slack; a longer line widens it
    // further.
    const qreal w = kIcon + kIconGap + widest + 8;
    return QSize(int(std::ceil(std::max(w, small.horizontalAdvance(m_shownLine) + 8))), int(std::ceil(h)));
}

void VornThinkingLoader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = pixelFont(kTitleSize, 600);
    const QFontMetricsF tfm(titleFont);
    const qreal rowH = std::max<qreal>(kIcon, tfm.height());
    // The icon leads the title: at the right on a right-to-left window.
    const QPointF iconCentre(isRightToLeft() ? width() - kIcon / 2.0 : kIcon / 2.0, kTopMargin + rowH / 2);

    // The icon: four leaves around a hub, one full turn every two seconds.
    p.save();
    p.translate(iconCentre);
    p.rotate(m_rotation.value() * 360.0);
    const QColor blue(0xFF2196F3u);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    for (int i = 0; i < 4; ++i) {
        QPainterPath leaf;
        // Each leaf runs from just outside the hub to 8 pixels out and back; four quarter-turns
        // place the four leaves.
        leaf.moveTo(0, -1.5);
        leaf.cubicTo(4.5, -3, 4, -7.5, 0, -8);
        leaf.cubicTo(-4, -7.5, -4.5, -3, 0, -1.5);
        p.drawPath(leaf);
        p.rotate(90);
    }
    p.drawEllipse(QPointF(0, 0), 1.6, 1.6);
    p.restore();

    p.setFont(titleFont);
    p.setPen(m_dark ? QColor(0xFFF1F5F9u) : QColor(0xFF0F131Au));
    const qreal titleX = kIcon + kIconGap;
    const QString title = formatTitle(m_title);
    // visualRect mirrors the title's box on a right-to-left window, so the title follows the icon.
    p.drawText(kit::visualRect(this, QRectF(titleX, kTopMargin, width() - titleX, rowH)), kit::textFlags(this, title), title);

    const QFont lineFont = pixelFont(kLineSize, 400);
    p.setFont(lineFont);
    const QColor lineColour = m_dark ? QColor::fromRgba(0x8AFFFFFFu) : QColor::fromRgba(0x8A000000u);
    const QRectF lineRect(0, kTopMargin + rowH + kLineGap, width(), QFontMetricsF(lineFont).height());
    const double v = m_fade.value();
    // The old line fades out as 1 − v while the new one fades in as v; once v reaches 1, the old
    // line is not drawn.
    if (v < 1 && !m_previousLine.isEmpty()) {
        p.setOpacity(1 - v);
        p.setPen(lineColour);
        p.drawText(lineRect, kit::textFlags(this, m_previousLine), m_previousLine);
    }
    p.setOpacity(v);
    p.setPen(lineColour);
    p.drawText(lineRect, kit::textFlags(this, m_shownLine), m_shownLine);
}
