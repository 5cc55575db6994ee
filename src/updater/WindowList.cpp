// ListWindows through the X11 protocol (xcb), when a display can be reached.
#include "updater/ProcessMan.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace tv {

namespace {

// xcb hands replies over as malloc'ed memory that the caller must release with free().
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The 1 asks only for an existing atom: a name the server does not know yields None and is not
// created. A failed request yields None too, so callers have one value to test.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, quint16(strlen(name)), name), nullptr), &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type)
{
    if (prop == XCB_ATOM_NONE)
        return QByteArray();
    // The length counts 32-bit units, so at most 65536 * 4 = 262144 bytes are fetched and a longer
    // value is cut. A property of another type than the one asked for comes back empty.
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 1 << 16), nullptr), &std::free);
    if (!r)
        return QByteArray();
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())),
                      xcb_get_property_value_length(r.get()));
}

QList<quint32> cardinals(const QByteArray& bytes)
{
    QList<quint32> values;
    // An incomplete last group is dropped: 10 bytes give two values. memcpy avoids reading a
    // number from an address that may not be aligned.
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
        quint32 v;
        memcpy(&v, bytes.constData() + i, 4);
        values << v;
    }
    return values;
}

} // namespace

// No value means the display could not be asked, while an empty list means it was asked and had no
// windows. Callers must keep the two apart.
std::optional<QList<TWindowInfo>> ListWindows()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::nullopt;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> conn(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    xcb_connection_t* c = conn.get();
    // xcb_connect returns an object even when it fails, so the error state has to be tested as
    // well as the pointer.
    if (!c || xcb_connection_has_error(c))
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return std::nullopt;
    const xcb_window_t root = screen->root;
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t wmPid = atom(c, "_NET_WM_PID");
    const xcb_atom_t wmName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t wmState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t hidden = atom(c, "_NET_WM_STATE_HIDDEN");
    const xcb_atom_t maxV = atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");

    QList<quint32> ids = cardinals(property(c, root, clientList, XCB_ATOM_WINDOW));
    // The client list is kept by the window manager. Without one it is empty, and the root's
    // direct children are taken instead.
    if (ids.isEmpty()) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                ids << children[i];
        }
    }
    QList<TWindowInfo> windows;
    for (const quint32 id : ids) {
        TWindowInfo w;
        w.Handle = id;
        const QList<quint32> pid = cardinals(property(c, id, wmPid, XCB_ATOM_CARDINAL));
        // 0 stands for a window that does not state its process.
        w.ProcessId = pid.isEmpty() ? 0 : pid.first();
        QByteArray name = property(c, id, wmName, utf8);
        w.Caption = name.isEmpty() ? QString::fromLocal8Bit(property(c, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING))
                                   : QString::fromUtf8(name);
        // The property holds two texts, each ended by a zero byte. For "xterm\0XTerm\0" the split
        // gives "xterm", "XTerm" and an empty part, and the second is taken; with a single part
        // that one is used.
        const QList<QByteArray> cls = property(c, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
        w.ClassName = QString::fromLocal8Bit(cls.size() > 1 ? cls.at(1) : cls.value(0)).left(255).trimmed();
        const QList<quint32> states = cardinals(property(c, id, wmState, XCB_ATOM_ATOM));
        // An unknown atom is None, that is 0, and must not match a zero in the list.
        w.Minimised = hidden != XCB_ATOM_NONE && states.contains(hidden);
        w.Maximised = maxV != XCB_ATOM_NONE && states.contains(maxV);
        const QList<quint32> owner = cardinals(property(c, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW));
        w.Parent = owner.isEmpty() ? 0 : owner.first();
        Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr), &std::free);
        // A minimised window is still shown to the user, as on other desktops.
        w.Visible = attrs && (attrs->map_state == XCB_MAP_STATE_VIEWABLE || w.Minimised);
        Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr), &std::free);
        // A window can vanish while the list is built; its replies are then null, and it is still
        // listed, with empty rectangles.
        if (geo) {
            w.ClientRect = QRect(0, 0, geo->width, geo->height);
            // Geometry is relative to the parent, which may be a window manager's frame, so the
            // origin is translated to root coordinates. The relative position serves only when
            // that request fails.
            Reply<xcb_translate_coordinates_reply_t> pos(
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr), &std::free);
            w.WindowRect = QRect(pos ? pos->dst_x : geo->x, pos ? pos->dst_y : geo->y, geo->width, geo->height);
        }
        windows << w;
    }
    return windows;
}

} // namespace tv
