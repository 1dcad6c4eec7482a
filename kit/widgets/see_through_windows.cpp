/*
 * Answers whether see-through window parts show. A test answer wins if one is set, platforms other
 * than X11 answer yes, and on X11 the answer comes from asking who owns the compositing manager's
 * selection, through xcb functions looked up at run time. A step that cannot be done answers yes,
 * so rounded corners are kept.
 */
#include "kit/widgets/see_through_windows.h"

#include "kit/system/shared_library.h"

#include <QGuiApplication>

#include <cstdlib>
#include <xcb/xcb.h>

namespace kit {

namespace {

std::optional<bool>& testAnswer() {
    static std::optional<bool> answer;
    return answer;
}

// libxcb is already in the process on X11 (the platform plugin's); it is looked up, not linked.
struct Xcb {
    decltype(&xcb_intern_atom) internAtom = nullptr;
    decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
    decltype(&xcb_get_selection_owner) getSelectionOwner = nullptr;
    decltype(&xcb_get_selection_owner_reply) getSelectionOwnerReply = nullptr;
    bool ok = false;
    Xcb() {
        // Static, so the library is opened once and the resolved functions stay valid for the
        // process.
        static SharedLibrary library("libxcb.so.1");
        ok = library.resolve(internAtom, "xcb_intern_atom") && library.resolve(internAtomReply, "xcb_intern_atom_reply") &&
             library.resolve(getSelectionOwner, "xcb_get_selection_owner") &&
             library.resolve(getSelectionOwnerReply, "xcb_get_selection_owner_reply");
    }
};

// A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
bool compositorRuns(xcb_connection_t* connection) {
    static const Xcb xcb;
    // Without the xcb functions, a compositor is taken to be running.
    if (!xcb.ok) return true;
    // Only screen 0's selection is asked about.
    const QByteArray name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom =
        xcb.internAtomReply(connection, xcb.internAtom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) return true;
    xcb_get_selection_owner_reply_t* owner =
        xcb.getSelectionOwnerReply(connection, xcb.getSelectionOwner(connection, atom->atom), nullptr);
    // A missing reply also counts as running; only an owner of XCB_NONE means that no compositor
    // runs.
    const bool runs = !owner || owner->owner != XCB_NONE;
    // xcb replies are allocated with malloc and freed by the caller.
    std::free(owner);
    std::free(atom);
    return runs;
}

}  // namespace

bool seeThroughWindowsShow() {
    if (testAnswer()) return *testAnswer();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;  // Wayland composes; offscreen keeps alpha
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Without the X11 interface or its connection, the answer is yes.
    return !x11 || !x11->connection() || compositorRuns(x11->connection());
}

void setSeeThroughWindowsForTesting(std::optional<bool> answer) { testAnswer() = answer; }

}  // namespace kit
