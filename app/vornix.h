// The application's root: it fills the catalogues, starts deep links, presence and push messaging,
// follows the application's lifecycle, applies the profile's language, and hosts every page with the
// theme, the locale and its text table, the size units and the overlay.
#pragma once

#include <QWidget>

#include <memory>

class VornixState;

class Vornix : public QWidget {
    Q_OBJECT
public:
    explicit Vornix(QWidget* parent = nullptr);
    ~Vornix() override;

    // Makes the root and shows it as the whole content of the host's view (its layout filled).
    static Vornix* placeIn(QWidget* hostView);

private:
    std::unique_ptr<VornixState> _state;
};
