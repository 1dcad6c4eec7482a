// A TeX formula laid out for drawing. Layout never throws: a formula that cannot be parsed or
// drawn (unknown command, malformed input, missing fonts) is marked invalid and callers show its
// source instead.
#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <memory>

class QPainter;

namespace kit::tex {
struct Box;
}

namespace kit {

class TexFormula {
public:
    TexFormula();
    ~TexFormula();
    TexFormula(const TexFormula&);
    TexFormula& operator=(const TexFormula&);
    TexFormula(TexFormula&&) noexcept;
    TexFormula& operator=(TexFormula&&) noexcept;

    // `source` without its delimiters; `display` for \[ \] formulas; `pixelSize` is the em.
    // Results are kept in a bounded cache: a formula met again (a streamed paragraph is parsed
    // anew with each step) is not laid out again.
    static TexFormula layout(const QString& source, bool display, qreal pixelSize);
    // The same without the cache.
    static TexFormula layoutUncached(const QString& source, bool display, qreal pixelSize);
    // Formulas the cache holds now. When closed pages' memory is handed back it keeps only those a
    // shown page still draws.
    static int cachedLayouts();

    // Loads the math fonts now (at start-up) rather than with the first formula.
    static void preloadFonts();

    bool isValid() const { return m_box != nullptr; }
    QString error() const { return m_error; }
    QString source() const { return m_source; }
    qreal width() const;
    qreal ascent() const;    // above the baseline
    qreal descent() const;   // below the baseline

    // Draws with the left end of the baseline at `origin`.
    void paint(QPainter& painter, QPointF origin, const QColor& colour) const;

private:
    friend struct TexLayoutCache;
    std::shared_ptr<const tex::Box> m_box;   // laid-out boxes are immutable and shared by copies
    QString m_source;
    QString m_error;
};

}  // namespace kit
