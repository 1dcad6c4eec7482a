// One layer above all pages of a root view: toasts, snack bars, dialogs, bottom sheets, banners and
// pop-overs are entries placed over the host widget, kept above everything else in it and re-placed
// when the host resizes. Entries of a higher layer stay above those of a lower one.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

namespace kit {

class Overlay : public QObject {
    Q_OBJECT
public:
    enum class Layer { Modal = 0, Toast = 10, Banner = 20 };
    // Where an entry goes, given the host's size (the entry may use its own size hint).
    using Placement = std::function<QRect(const QSize& host, QWidget* entry)>;

    explicit Overlay(QWidget* host);
    ~Overlay() override;

    // The overlay of the root view that holds widget, or nullptr.
    static Overlay* of(const QWidget* widget);
    // The overlay of the application's root view (used when a widget has none), or nullptr.
    static Overlay* root();
    static void setRoot(Overlay* overlay);

    // Where a layer over the whole window, opened from anchor, belongs: the overlay's host, else the
    // anchor's window.
    static QWidget* hostFor(const QWidget* anchor);
    // Shows entry (made as a child of hostFor(anchor)) over the whole window in the modal layer, kept
    // the window's size.
    static void coverWindow(const QWidget* anchor, QWidget* entry);

    QWidget* host() const { return _host; }

    // Takes ownership of entry (reparented into the host) and shows it in its layer.
    void insert(QWidget* entry, Layer layer, Placement placement);
    // Removes and deletes the entry at once (no animation).
    void remove(QWidget* entry);
    bool contains(const QWidget* entry) const;
    // Places every entry again (after an entry changed its size).
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        Layer layer;
        Placement placement;
    };
    void restack();

    QPointer<QWidget> _host;
    std::vector<Entry> _entries;
    bool _restacking = false;
};

}  // namespace kit
